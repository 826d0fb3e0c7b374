// Runs one DOSBox-X session headless under node and steps through the
// screens a DOS program is expected to show.
//
//   node run_session.js JOB.json RESULT.json
//
// JOB.json:
//   machine       DOSBox-X machine type ([dosbox] machine=)
//   conf          extra dosbox.conf lines (optional)
//   files         [{name, path}]: files put on drive C (8.3 names)
//   autoexec      DOS commands run from C:\ in order
//   screens       [{label, width, height, expect, key}]: each screen the
//                 session must show, in order; expect names a file of
//                 width * height * 3 bytes (RGB). When the emulator's frame
//                 equals it, key (a js-dos key code) is pressed and the next
//                 screen is awaited.
//   end_marker    console text that marks the end of the autoexec
//   timeout_s     limit for the whole session
//   settle_s      how long a frame of the right size may stay unchanged and
//                 wrong before the screen counts as shown wrongly
//   frames_dir    where a wrongly shown frame is saved (RGB, WxH in the name)
//
// RESULT.json: {screens: [{label, result: "exact" | "differs" | "missing",
// width, height, differing, first_difference, frame, at_s}], console, log,
// ended, seconds, error}. A screen that is shown wrongly (a frame that stays
// unchanged for settle_s and is not the one expected, of any size) is still
// answered with its key, so the rest of the run goes on; "missing" means
// the session's time ran out first.
"use strict";

const fs = require("fs");
const path = require("path");

// The npm package emulators, where tools/deps.sh installs it.
const DIST = path.join(__dirname, "..", "..", "third_party", "emulators", "node_modules", "emulators", "dist");
const POLL_MS = 100;

function conf(job) {
    const lines = [
        "[sdl]", "autolock=false",
        "[dosbox]", "machine=" + job.machine, "memsize=16",
        "[cpu]", "core=normal", "cputype=auto", "cycles=max",
        "[mixer]", "nosound=true",
        "[speaker]", "pcspeaker=false", "tandy=off",
        "[sblaster]", "sbtype=none",
        "[gus]", "gus=false",
        "[midi]", "mpu401=none",
        "[serial]", "serial1=disabled", "serial2=disabled",
        "[dos]", "xms=true", "ems=false", "umb=true",
        "[ipx]", "ipx=false",
    ];
    if (job.conf) lines.push(...job.conf);
    lines.push("[autoexec]", "mount c .", "c:", ...job.autoexec);
    return lines.join("\n") + "\n";
}

function compare(frame, want, width) {
    let differing = 0;
    let first = -1;
    for (let i = 0; i < want.length; i += 3) {
        if (frame[i] !== want[i] || frame[i + 1] !== want[i + 1] || frame[i + 2] !== want[i + 2]) {
            if (first < 0) first = i / 3;
            differing++;
        }
    }
    return {differing, first: first < 0 ? null : [first % width, Math.floor(first / width)]};
}

async function main() {
    const [jobFile, resultFile] = process.argv.slice(2);
    const job = JSON.parse(fs.readFileSync(jobFile, "utf8"));
    const result = {screens: [], console: "", log: [], ended: false, error: ""};
    const write = () => fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
    process.on("uncaughtException", (e) => {
        result.error = String(e && e.stack || e);
        write();
        process.exit(2);
    });
    process.on("unhandledRejection", (e) => {
        result.error = String(e && e.stack || e);
        write();
        process.exit(2);
    });

    require(path.join(DIST, "emulators.js"));
    const emulators = global.emulators;
    emulators.pathPrefix = DIST + "/";
    const files = job.files.map((f) => ({path: f.name, contents: new Uint8Array(fs.readFileSync(f.path))}));
    const ci = await emulators.dosboxXNode([{dosboxConf: conf(job), jsdosConf: {version: "8"}}, ...files]);
    const events = ci.events();
    // The frame size is asked for at each look: some machine types (mcga)
    // never report it through onFrameSize.
    let latest = null;
    events.onFrame((rgb, rgba) => { latest = rgb || rgba; });
    events.onStdout((text) => { result.console += text; });
    events.onMessage((type, ...args) => {
        const text = args.join(" ").trim();
        if (text && (type === "error" || type === "warn")) result.log.push(text);
    });

    const start = Date.now();
    const timeLeft = () => job.timeout_s * 1000 - (Date.now() - start);
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const frame = () => {
        if (!latest) return null;
        const w = ci.width(), h = ci.height();
        let rgb = latest;
        if (rgb.length !== w * h * 3 && rgb.length !== w * h * 4) return null;
        if (rgb.length === w * h * 4) {
            const out = Buffer.alloc(w * h * 3);
            for (let i = 0, j = 0; i < rgb.length; i += 4, j += 3) {
                out[j] = rgb[i]; out[j + 1] = rgb[i + 1]; out[j + 2] = rgb[i + 2];
            }
            return {w, h, data: out};
        }
        return {w, h, data: Buffer.from(rgb.buffer, rgb.byteOffset, rgb.length)};
    };

    for (const screen of job.screens) {
        const want = fs.readFileSync(screen.expect);
        let entry = {label: screen.label, result: "missing", width: 0, height: 0};
        let last = null;
        let since = Date.now();
        while (timeLeft() > 0) {
            await sleep(POLL_MS);
            const f = frame();
            if (!f) continue;
            entry.width = f.w;
            entry.height = f.h;
            if (f.w === screen.width && f.h === screen.height && f.data.equals(want)) {
                entry = {label: screen.label, result: "exact", width: f.w, height: f.h};
                entry.at_s = (Date.now() - start) / 1000;
                break;
            }
            if (last === null || !last.equals(f.data)) {
                last = Buffer.from(f.data);
                since = Date.now();
                continue;
            }
            // A frame that stays as it is, wrong (also of another size, such
            // as the text mode), is the screen the program shows.
            if (Date.now() - since > job.settle_s * 1000) {
                entry.result = "differs";
                if (f.w === screen.width && f.h === screen.height) {
                    const c = compare(f.data, want, f.w);
                    entry.differing = c.differing;
                    entry.first_difference = c.first;
                }
                break;
            }
        }
        if (entry.result !== "exact") {
            const f = frame();
            if (f && job.frames_dir) {
                entry.frame = path.join(job.frames_dir, `${result.screens.length}-${f.w}x${f.h}.rgb`);
                fs.writeFileSync(entry.frame, f.data);
            }
        }
        result.screens.push(entry);
        write();
        if (entry.result === "missing") break;
        ci.simulateKeyPress(screen.key);
    }
    while (timeLeft() > 0 && !result.console.includes(job.end_marker)) {
        await sleep(POLL_MS);
    }
    result.ended = result.console.includes(job.end_marker);
    result.seconds = (Date.now() - start) / 1000;
    write();
    await Promise.race([ci.exit(), sleep(3000)]);
    process.exit(0);
}

main();
