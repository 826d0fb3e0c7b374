// The web page's key table against the emulated PC it drives: keys typed at
// the PC's command prompt, by the numbers the page sends for their
// KeyboardEvent.code, must type what those keys type on a PC keyboard (US
// layout). The emulator is the one the page carries, the DOSBox backend of
// the npm package emulators 8.4.2 (third_party/emulators/node_modules), run under
// node; the prompt echoes what is typed and what the commands print.
//
//   node check_keys.js PAGE.html
//
// The table is taken from the page (const KEYS = {code: number, ...}). Prints one line a case and
// the codes no case typed; exit status 1 when a case fails.
"use strict";

const fs = require("fs");
const path = require("path");

const DIST = path.join(__dirname, "..", "..", "third_party", "emulators", "node_modules", "emulators", "dist");

const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ".split("").map((c) => "Key" + c);
const digits = "0123456789".split("").map((c) => "Digit" + c);
const echo = ["KeyE", "KeyC", "KeyH", "KeyO", "Space"];
const down = (code) => ({code, how: "down"});
const up = (code) => ({code, how: "up"});

// [what, keys (a code is pressed and released; down/up hold a key), the
// line the command prints]
const CASES = [
    ["letters and digits", [...echo, ...letters, ...digits, "Enter"],
     "abcdefghijklmnopqrstuvwxyz0123456789"],
    ["punctuation", [...echo, "KeyA", "Quote", "Comma", "Minus", "Period", "Slash", "Semicolon",
                     "Equal", "BracketLeft", "Backslash", "BracketRight", "Backquote", "Enter"],
     "a',-./;=[\\]`"],
    ["left Shift", [...echo, down("ShiftLeft"), ...letters, ...digits, up("ShiftLeft"), "Enter"],
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ)!@#$%^&*("],
    ["right Shift", [...echo, "KeyA", down("ShiftRight"), "Quote", "Minus", "Slash", "Semicolon",
                     "Equal", "BracketLeft", "BracketRight", "Backquote", up("ShiftRight"), "Enter"],
     "a\"_?:+{}~"],
    ["Caps Lock", [...echo, "CapsLock", "KeyA", "CapsLock", "KeyB", "Enter"], "Ab"],
    ["Backspace", [...echo, "KeyA", "KeyB", "KeyX", "Backspace", "KeyC", "Enter"], "abc"],
    ["left arrow", [...echo, "KeyA", "KeyC", "ArrowLeft", "KeyB", "Enter"], "abc"],
    ["Home, right arrow, Delete", [...echo, "KeyA", "KeyB", "KeyC", "Home", "ArrowRight", "ArrowRight",
                                   "ArrowRight", "ArrowRight", "ArrowRight", "Delete", "Enter"], "bc"],
    ["End", [...echo, "KeyA", "KeyB", "ArrowLeft", "ArrowLeft", "End", "KeyC", "Enter"], "abc"],
    ["Escape", [...echo, "KeyZ", "Escape", ...echo, "KeyO", "KeyK", "Enter"], "ok"],
    ["up arrow (the last command)", [...echo, "KeyU", "KeyP", "Enter", "ArrowUp", "Enter"], "up"],
    ["F3 (the last command)", [...echo, "KeyF", "Digit3", "Enter", "F3", "Enter"], "f3"],
    ["keypad operators, keypad Enter", [...echo, "KeyA", "NumpadDivide", "NumpadMultiply",
                                        "NumpadSubtract", "NumpadAdd", "NumpadEnter"], "a/*-+"],
    ["keypad without Num Lock", [...echo, "KeyA", "KeyC", "Numpad4", "KeyB", "Numpad7", "Numpad6",
                                 "Numpad6", "Numpad6", "Numpad6", "Numpad6", "NumpadDecimal",
                                 "Numpad1", "KeyD", "Enter"], "bcd"],
    ["keypad with Num Lock", ["NumLock", ...echo, "Numpad0", "Numpad1", "Numpad2", "Numpad3",
                              "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9",
                              "NumpadDecimal", "Enter", "NumLock"], "0123456789."],
];

async function main() {
    const page = fs.readFileSync(process.argv[2], "latin1");
    const table = /const KEYS = (\{[^}]*\});/.exec(page);
    if (!table) throw new Error("the page has no key table");
    const keys = JSON.parse(table[1]);
    require(path.join(DIST, "emulators.js"));
    const emulators = global.emulators;
    emulators.pathPrefix = DIST + "/";
    const conf = ["[dosbox]", "machine=svga_s3", "memsize=16", "[cpu]", "cycles=max",
                  "[mixer]", "nosound=true", "[autoexec]", "@echo off", "echo VUEPAK-READY"].join("\n") + "\n";
    const ci = await emulators.dosboxNode([{dosboxConf: conf, jsdosConf: {version: "8.4.2"}}]);
    let said = "";
    ci.events().onStdout((text) => { said += text; });
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const until = async (test, ms) => {
        for (const end = Date.now() + ms; Date.now() < end && !test();) await sleep(20);
        return test();
    };
    if (!await until(() => said.includes("VUEPAK-READY"), 30000)) throw new Error("the prompt did not come");
    await sleep(300);

    const used = new Set();
    let failed = 0;
    for (const [what, sequence, line] of CASES) {
        said = "";
        let missing = null;
        for (const step of sequence) {
            const {code, how} = typeof step === "string" ? {code: step, how: "press"} : step;
            if (keys[code] === undefined) missing = missing || code;
            if (missing) break;
            used.add(code);
            if (how !== "up") { ci.sendKeyEvent(keys[code], true); await sleep(25); }
            if (how !== "down") { ci.sendKeyEvent(keys[code], false); await sleep(25); }
        }
        const ok = !missing && await until(() => said.includes("\r\n" + line + "\r\n"), 3000);
        if (!ok) failed++;
        console.log("%s %s%s", ok ? "ok  " : "FAIL", what,
                    ok ? "" : missing ? ": the table has no " + missing
                                      : ": wanted " + JSON.stringify(line) + ", the prompt said " + JSON.stringify(said));
    }
    console.log("not typed here: %s", Object.keys(keys).filter((c) => !used.has(c)).join(" "));
    console.log("%d passed, %d failed", CASES.length - failed, failed);
    await Promise.race([ci.exit(), sleep(2000)]);
    process.exit(failed ? 1 : 0);
}

main().catch((e) => {
    console.error(e && e.stack || e);
    process.exit(2);
});
