// Opens a show's web page in headless Chromium (Debian's chromium, driven by
// puppeteer-core) without a network, and steps through the screens it is
// expected to show.
//
//   node run_page.js JOB.json RESULT.json
//
// JOB.json:
//   url        the page (file:// or http://127.0.0.1:PORT/...)
//   viewport   [width, height] in CSS pixels (device pixel ratio 1)
//   screens    [{label, width, height, expect, key}]: each picture the page
//              must show, in order; expect names a file of width * height * 3
//              bytes (RGB). Once the canvas holds exactly that picture at a
//              whole-number scale (each pixel a scale x scale block), the key
//              (a KeyboardEvent.code, pressed without any click first) is
//              sent and the next picture awaited; a key of null sends
//              nothing (the show moves on by itself).
//   ended      true when the show must end after the last key
//   again      true: then Enter, and the first picture must be shown again
//   timeout_s  limit for the whole session
//   settle_s   how long the canvas may stay unchanged and wrong before the
//              picture counts as shown wrongly
//
// RESULT.json: {screens: [{label, result: "exact" | "differs" | "missing",
// width, height, scale, canvas: [w, h], differing, first_difference, at_ms}],
// hint (the line under the screen while the first picture is shown), title,
// licence, status, ended, again (the first screen's entry after Enter at
// the end), requests: [every URL the page or its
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
    const result = {label, width: fw, height: fh, scale, canvas: [canvas.width, canvas.height],
                    at_ms: show.drawn, result: "differs"};
    state.last = result;
    if (fw === width && fh === height && scale >= 1 &&
        canvas.width === width * scale && canvas.height === height * scale) {
        const got = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let differing = 0, first = null;
        for (let y = 0; y < canvas.height; y++) {
            const row = Math.floor(y / scale) * width;
            for (let x = 0; x < canvas.width; x++) {
                const i = (y * canvas.width + x) * 4, j = (row + Math.floor(x / scale)) * 3;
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
        await page.setViewport({width: job.viewport[0], height: job.viewport[1], deviceScaleFactor: 1});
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
        for (const want of job.screens) {
            const entry = await shown(want);
            result.screens.push(entry);
            if (result.screens.length === 1)
                result.hint = await page.evaluate(() => document.getElementById("status").textContent);
            write();
            if (entry.result === "missing") break;
            if (want.key) await page.keyboard.press(want.key);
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
