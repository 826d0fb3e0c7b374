// Opens a show's web page in headless Chromium (Debian's chromium, driven by
// puppeteer-core) without a network, and steps through the screens it is
// expected to show.
//
//   node run_page.js JOB.json RESULT.json
//
// JOB.json:
//   url        the page (file:// or http://127.0.0.1:PORT/...)
//   viewport   [width, height] in CSS pixels
//   dpr        device pixels to a CSS pixel (1 unless given)
//   touch      true: a phone (touch, mobile viewport)
//   screens    [{label, width, height, expect, key}]: each picture the page
//              must show, in order; expect names a file of width * height * 3
//              bytes (RGB). Once the canvas holds exactly that picture at a
//              whole-number scale (each pixel a scale x scale block), the key
//              (a KeyboardEvent.code, pressed without any click first; "tap"
//              or "click" on the middle of the picture) is sent and the next
//              picture awaited; without a key the next picture is
//              awaited at once (the frames of an animation, a show that
//              moves on by itself).
//   shots      a folder: each exact picture is also saved as the browser
//              shows it (a screenshot in device pixels, N.png), with where
//              the canvas is (shot_rect, device pixels)
//   cpu_s      seconds over which the CPU time of the browser's processes
//              is measured while the first picture sits (cpu: CPU seconds
//              per second, 1 = one core), once cpu_settle_s seconds (2
//              unless given) have gone by since it was shown: in that first
//              second or so the browser still compiles the emulator's
//              WebAssembly to its faster tier in the background
//              (cpu_settling: the CPU seconds per second meanwhile)
//   hidden_s   seconds over which the CPU time of the page's renderer
//              process (the browser's busiest) is measured while another
//              tab hides the page, once the first picture sits and after
//              cpu_s (hidden: {state: the page's visibilityState then,
//              cpu: CPU seconds per second}); the page is shown again after
//   bar        true: the bar's controls are tried (bar: {download_name,
//              download (base64 of what the link gives), fullscreen_called,
//              keys: {name: whether the page prevented it}})
//   noscript   true: the page is also opened with JavaScript off
//              (noscript_text: the page's text then)
//   ended      true when the show must end after the last key
//   again      true: then Enter, and the first picture must be shown again
//   timeout_s  limit for the whole session
//   settle_s   how long the canvas may stay unchanged and wrong before the
//              picture counts as shown wrongly
//
// RESULT.json: {screens: [{label, result: "exact" | "differs" | "missing",
// width, height, scale, canvas: [w, h], differing, first_difference, at_ms,
// shot, shot_rect}], last_kept (after the end: whether the canvas still
// holds the last picture, nothing drawn over it), cpu, bar, noscript_text,
// hint (the line under the screen while the first picture is shown), title,
// licence, status, ended, again (the first screen's entry after Enter at
// the end), answer_ms (for each key but the last: the time from the press
// to the first drawing after it), came_ms (the same to the first frame that
// came from the emulator after it), requests: [every URL the page or its
// workers were seen to ask for], outside: [those other than the page itself and its own
// blob: URLs], errors, error}. at_ms is the time from the start of the
// navigation to the drawing that completed the picture on the canvas.
"use strict";

const fs = require("fs");
const path = require("path");
const puppeteer = require(path.join(__dirname, "node_modules", "puppeteer-core"));

const CHROMIUM = process.env.VUEPAK_CHROMIUM || "/usr/bin/chromium";

// In the page: whether the canvas holds the expected picture.
function check(label, width, height, settleMs) {
    const want = window.__vuepakWant;
    const canvas = document.getElementById("screen");
    const show = window.vuepakShow;
    const now = performance.now();
    if (!show || !canvas || !want) return null;
    const state = window.__vuepakState || (window.__vuepakState = {frames: -1, since: now});
    // The canvas is looked at again only once it has been drawn again.
    if (show.frames === state.frames)
        return now - state.since > settleMs && show.frames > 0 ? state.last : null;
    state.frames = show.frames;
    state.since = now;
    const scale = show.scale();
    const [fw, fh] = show.size();
    const [px, py, pw, ph] = show.place();
    const result = {label, width: fw, height: fh, scale, canvas: [pw, ph],
                    at_ms: show.drawn, result: "differs"};
    state.last = result;
    if (fw === width && fh === height && scale >= 1 && pw === width * scale && ph === height * scale) {
        const got = canvas.getContext("2d").getImageData(px, py, pw, ph).data;
        let differing = 0, first = null;
        for (let y = 0; y < ph; y++) {
            const row = Math.floor(y / scale) * width;
            for (let x = 0; x < pw; x++) {
                const i = (y * pw + x) * 4, j = (row + Math.floor(x / scale)) * 3;
                if (got[i] !== want[j] || got[i + 1] !== want[j + 1] || got[i + 2] !== want[j + 2] ||
                    got[i + 3] !== 255) {
                    if (first === null) first = [x, y];
                    differing++;
                }
            }
        }
        if (differing === 0) return Object.assign(result, {result: "exact"});
        result.differing = differing;
        result.first_difference = first;
    }
    return null;
}

// In the page: whether the canvas holds the expected picture now.
function holds(width, height) {
    const want = window.__vuepakWant;
    const canvas = document.getElementById("screen");
    const scale = window.vuepakShow.scale();
    const [px, py, pw, ph] = window.vuepakShow.place();
    if (pw !== width * scale || ph !== height * scale) return false;
    const got = canvas.getContext("2d").getImageData(px, py, pw, ph).data;
    for (let y = 0; y < ph; y++) {
        const row = Math.floor(y / scale) * width;
        for (let x = 0; x < pw; x++) {
            const i = (y * pw + x) * 4, j = (row + Math.floor(x / scale)) * 3;
            if (got[i] !== want[j] || got[i + 1] !== want[j + 1] || got[i + 2] !== want[j + 2])
                return false;
        }
    }
    return true;
}

// CPU seconds used so far by a process and all its descendants (/proc).
function treeCpuSeconds(root) {
    const ticks = 100;  // USER_HZ
    const children = new Map();
    const stat = new Map();
    for (const name of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(name)) continue;
        try {
            const text = fs.readFileSync("/proc/" + name + "/stat", "utf8");
            const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
            const ppid = +fields[1];
            stat.set(+name, (+fields[11]) + (+fields[12]));
            if (!children.has(ppid)) children.set(ppid, []);
            children.get(ppid).push(+name);
        } catch (e) { /* gone meanwhile */ }
    }
    let total = 0;
    const todo = [root];
    while (todo.length) {
        const pid = todo.pop();
        total += stat.get(pid) || 0;
        todo.push(...(children.get(pid) || []));
    }
    return total / ticks;
}

// The renderer process among the browser's that has used the most CPU:
// the one that runs the show.
function busiestRenderer(root) {
    const children = new Map();
    for (const name of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(name)) continue;
        try {
            const text = fs.readFileSync("/proc/" + name + "/stat", "utf8");
            const ppid = +text.slice(text.lastIndexOf(")") + 2).split(" ")[1];
            if (!children.has(ppid)) children.set(ppid, []);
            children.get(ppid).push(+name);
        } catch (e) { /* gone meanwhile */ }
    }
    let best = 0, most = -1;
    const todo = [root];
    while (todo.length) {
        const pid = todo.pop();
        todo.push(...(children.get(pid) || []));
        try {
            if (!fs.readFileSync("/proc/" + pid + "/cmdline", "utf8").includes("--type=renderer"))
                continue;
        } catch (e) { continue; }
        const used = treeCpuSeconds(pid);
        if (used > most) { best = pid; most = used; }
    }
    return best;
}

async function main() {
    const [jobFile, resultFile] = process.argv.slice(2);
    const job = JSON.parse(fs.readFileSync(jobFile, "utf8"));
    const result = {screens: [], requests: [], outside: [], errors: [], ended: false, error: ""};
    const write = () => fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
    const args = [
        // No network: every proxied request goes to a closed port, and no
        // host name resolves.
        "--proxy-server=127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--no-first-run", "--disable-quic", "--no-default-browser-check",
        "--disable-features=MediaRouter,OptimizationHints,Translate",
    ];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    const browser = await puppeteer.launch({executablePath: CHROMIUM, headless: true, args,
                                            userDataDir: job.profile});
    const deadline = Date.now() + job.timeout_s * 1000;
    try {
        const page = await browser.newPage();
        await page.setViewport({width: job.viewport[0], height: job.viewport[1],
                                deviceScaleFactor: job.dpr || 1, isMobile: !!job.touch,
                                hasTouch: !!job.touch});
        // Every request the page makes (served pages are also checked in
        // the server's log, which sees its workers' requests too).
        const seen = (url) => {
            result.requests.push(url);
            if (url !== job.url && !url.startsWith("blob:")) result.outside.push(url);
        };
        page.on("request", (r) => seen(r.url()));
        page.on("workercreated", (w) => result.requests.push("worker " + w.url()));
        page.on("pageerror", (e) => result.errors.push(String(e.message || e)));
        page.on("console", (m) => { if (m.type() === "error") result.errors.push(m.text()); });

        await page.goto(job.url, {waitUntil: "domcontentloaded", timeout: job.timeout_s * 1000});
        const shown = async (screen) => {
            const want = fs.readFileSync(screen.expect).toString("base64");
            await page.evaluate((b64) => {
                const raw = atob(b64);
                const bytes = new Uint8Array(raw.length);
                for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
                window.__vuepakWant = bytes;
                window.__vuepakState = null;
            }, want);
            let entry = {label: screen.label, result: "missing"};
            try {
                const handle = await page.waitForFunction(check, {polling: 50, timeout: Math.max(1, deadline - Date.now())},
                                                          screen.label, screen.width, screen.height, job.settle_s * 1000);
                entry = await handle.jsonValue();
            } catch (e) {
                entry.why = String(e.message || e);
                const last = await page.evaluate(() => window.vuepakShow &&
                    {size: window.vuepakShow.size(), scale: window.vuepakShow.scale()});
                if (last) Object.assign(entry, {width: last.size[0], height: last.size[1], scale: last.scale});
            }
            return entry;
        };
        const press = async (key) => {
            if (key === "tap" || key === "click") {
                const box = await (await page.$("#stage")).boundingBox();
                const x = box.x + box.width / 2, y = box.y + box.height / 2;
                if (key === "tap") await page.touchscreen.tap(x, y);
                else await page.mouse.click(x, y);
            } else {
                await page.keyboard.press(key);
            }
        };
        for (const want of job.screens) {
            const entry = await shown(want);
            result.screens.push(entry);
            if (result.screens.length === 1)
                result.hint = await page.evaluate(() => document.getElementById("status").textContent);
            if (entry.result === "exact" && job.shots) {
                entry.shot = path.join(job.shots, result.screens.length - 1 + ".png");
                await page.screenshot({path: entry.shot});
                const dpr = job.dpr || 1;
                entry.shot_rect = await page.evaluate((dpr) => {
                    const r = document.getElementById("screen").getBoundingClientRect();
                    const [x, y, w, h] = window.vuepakShow.place();
                    return [r.left * dpr + x, r.top * dpr + y, w, h];
                }, dpr);
            }
            if (entry.result === "exact" && job.cpu_s && result.screens.length === 1) {
                const pid = browser.process().pid;
                const settle = job.cpu_settle_s === undefined ? 2 : job.cpu_settle_s;
                let before = treeCpuSeconds(pid), t0 = Date.now();
                await new Promise((r) => setTimeout(r, settle * 1000));
                if (settle > 0) {
                    const now = treeCpuSeconds(pid);
                    result.cpu_settling = (now - before) / ((Date.now() - t0) / 1000);
                    before = now;
                    t0 = Date.now();
                }
                await new Promise((r) => setTimeout(r, job.cpu_s * 1000));
                result.cpu = (treeCpuSeconds(pid) - before) / ((Date.now() - t0) / 1000);
            }
            if (entry.result === "exact" && job.hidden_s && result.screens.length === 1) {
                const renderer = busiestRenderer(browser.process().pid);
                const other = await browser.newPage();
                await other.bringToFront();
                await new Promise((r) => setTimeout(r, 1000));
                const state = await page.evaluate(() => document.visibilityState);
                const before = treeCpuSeconds(renderer), t0 = Date.now();
                await new Promise((r) => setTimeout(r, job.hidden_s * 1000));
                result.hidden = {state, cpu: (treeCpuSeconds(renderer) - before) /
                                             ((Date.now() - t0) / 1000)};
                await other.close();
                await page.bringToFront();
            }
            if (entry.result === "exact" && job.bar && result.screens.length === 1) {
                result.bar = await page.evaluate(async () => {
                    const link = document.getElementById("download");
                    const data = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
                    let raw = "";
                    for (let i = 0; i < data.length; i++) raw += String.fromCharCode(data[i]);
                    let called = false;
                    const real = Element.prototype.requestFullscreen;
                    Element.prototype.requestFullscreen = function () {
                        called = true;
                        return Promise.resolve();
                    };
                    document.getElementById("fullscreen").click();
                    Element.prototype.requestFullscreen = real;
                    // Which keys the page keeps from the browser.
                    const keys = {};
                    for (const [name, init] of [["F5", {code: "F5"}], ["F11", {code: "F11"}],
                                                ["Ctrl+R", {code: "KeyR", ctrlKey: true}],
                                                ["Ctrl+L", {code: "KeyL", ctrlKey: true}],
                                                ["Ctrl+W", {code: "KeyW", ctrlKey: true}],
                                                ["KeyA", {code: "KeyA"}]]) {
                        const e = new KeyboardEvent("keydown", Object.assign({cancelable: true}, init));
                        window.dispatchEvent(e);
                        window.dispatchEvent(new KeyboardEvent("keyup", init));
                        keys[name] = e.defaultPrevented;
                    }
                    return {download_name: link.getAttribute("download"), download: btoa(raw),
                            fullscreen_called: called, keys};
                });
            }
            write();
            if (entry.result === "missing") break;
            // How soon the key is answered: the emulated PC's first frame
            // after it, and the first drawing after it.
            const [frames, came] = await page.evaluate(() => [window.vuepakShow.frames,
                                                                window.vuepakShow.came]);
            // No key: the next picture comes by itself (an animation's frame).
            if (!want.key) continue;
            const pressed = await page.evaluate(() => performance.now());
            await press(want.key);
            if (result.screens.length < job.screens.length) {
                try {
                    const first = await page.waitForFunction(
                        (c) => window.vuepakShow.came > c && window.vuepakShow.cameAt,
                        {polling: 1, timeout: 5000}, came);
                    (result.came_ms = result.came_ms || []).push(await first.jsonValue() - pressed);
                    await page.waitForFunction((n) => window.vuepakShow.frames > n,
                                               {polling: "raf", timeout: 5000}, frames);
                    const drawn = await page.evaluate(() => window.vuepakShow.drawn);
                    (result.answer_ms = result.answer_ms || []).push(drawn - pressed);
                } catch (e) { /* the next picture is awaited and reported below */ }
            }
        }
        if (job.ended) {
            try {
                await page.waitForFunction(() => window.vuepakShow && window.vuepakShow.ended,
                                           {polling: 100, timeout: Math.max(1, deadline - Date.now())});
            } catch (e) { /* reported as not ended */ }
        }
        const state = () => page.evaluate(() => ({
            ended: !!(window.vuepakShow && window.vuepakShow.ended),
            title: document.title,
            heading: document.getElementById("title").textContent,
            status: document.getElementById("status").textContent,
            licence: document.getElementById("licence").textContent,
            licence_visible: document.getElementById("licence").getBoundingClientRect().height > 0,
            comment: Array.from(document.head.childNodes).filter((n) => n.nodeType === 8)
                .map((n) => n.textContent).join("\n"),
        }));
        Object.assign(result, await state());
        // Nothing is drawn once the program has gone back to text mode: the
        // canvas still holds the last picture.
        if (result.ended && job.screens.length > 0 &&
            result.screens[result.screens.length - 1].result === "exact") {
            const last = job.screens[job.screens.length - 1];
            result.last_kept = await page.evaluate(holds, last.width, last.height);
        }
        // Enter at the end watches the show again: the page is loaded anew
        // and shows the first picture again.
        if (job.again && result.ended && job.screens.length > 0) {
            await Promise.all([page.waitForNavigation({waitUntil: "domcontentloaded",
                                                       timeout: Math.max(1, deadline - Date.now())}),
                               page.keyboard.press("Enter")]);
            result.again = await shown(job.screens[0]);
        }
        // A moment more for anything the page might still ask for.
        await new Promise((r) => setTimeout(r, 500));
        if (job.noscript) {
            const off = await browser.newPage();
            await off.setJavaScriptEnabled(false);
            await off.goto(job.url, {waitUntil: "domcontentloaded", timeout: Math.max(1, deadline - Date.now())});
            result.noscript_text = await off.evaluate(() => document.body.innerText);
            await off.close();
        }
    } catch (e) {
        result.error = String(e && e.stack || e);
    } finally {
        write();
        await browser.close();
    }
}

main().catch((e) => {
    console.error(e);
    process.exit(2);
});
