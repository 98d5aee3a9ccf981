// vexil serve in a real browser: the system's headless Chromium, driven by
// puppeteer-core, against `vexil serve --port 0` on loopback, in a window of
// 1280x800.
//
//   node tests/serve/browser_test.mjs VEXIL [--screenshot PNG]
//
// Checks that the page lists the module's parameters by group and fits the
// window; that dragging the Line Width slider and ticking Random Color change
// the image; that the PNG the page shows is the file its copied command line
// renders; that a picked #RRGGBB is the PNG's codes and the probe's swatch;
// undo and redo, resets, the dice, the settings in the address (a reload, a
// link in another tab), opening files vexil wrote, the A/B view, warnings,
// the budget and the probe after a change of scene; that a bad value shows
// the command line's message while the server answers on; and that nothing
// the page asks for fails but its deliberate mistakes. Every process it starts
// is stopped by its pid, also on failure or timeout.
import { spawn, execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { inflateSync } from "node:zlib";
import assert from "node:assert/strict";
import puppeteer from "puppeteer-core";

const CHROMIUM = "/usr/bin/chromium";
const HARD_TIMEOUT_MS = 100_000;
const VIEWPORT = { width: 1280, height: 800 };

const [vexilArgument, ...rest] = process.argv.slice(2);
const screenshotAt = rest[0] === "--screenshot" ? rest[1] : null;
if (!vexilArgument) {
  console.error("usage: node browser_test.mjs VEXIL [--screenshot PNG]");
  process.exit(2);
}
const vexil = resolve(vexilArgument);
// The module vexil finds beside itself, in the build.
const moduleFile = join(dirname(vexil), "vexil_texture.so");
if (!existsSync(CHROMIUM)) {
  console.error(`browser test: ${CHROMIUM} is missing (Debian's chromium; scripts/setup.sh installs it)`);
  process.exit(1);
}

const scratch = mkdtempSync(join(tmpdir(), "vexil-browser-"));
const started = [];  // child processes, stopped by pid in cleanup()
let browser = null;

function stopAll() {
  for (const pid of started.splice(0)) {
    try { process.kill(pid, "SIGKILL"); } catch { /* gone already */ }
  }
  rmSync(scratch, { recursive: true, force: true });
}

const hardTimeout = setTimeout(() => {
  console.error(`browser test: no verdict after ${HARD_TIMEOUT_MS / 1000} s; stopping`);
  stopAll();
  process.exit(1);
}, HARD_TIMEOUT_MS);

function startServer(more = []) {
  const server = spawn(vexil, ["serve", "--port", "0", ...more], { stdio: ["ignore", "pipe", "inherit"] });
  started.push(server.pid);
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve({ server, url: m[0] });
    });
    server.on("exit", (code) => reject(new Error(`vexil serve exited (${code}) before printing its address: ${out}`)));
  });
}

async function launchBrowser() {
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", `--user-data-dir=${join(scratch, "profile")}`,
                `--window-size=${VIEWPORT.width},${VIEWPORT.height}`, "--force-color-profile=srgb"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const b = await puppeteer.launch({
    executablePath: CHROMIUM, ignoreDefaultArgs: true, pipe: true, args: [...args, "about:blank"],
    defaultViewport: VIEWPORT,
  });
  started.push(b.process().pid);
  return b;
}

// vexil itself, in the scratch folder: a command line's words after "vexil".
function runVexil(words) { return execFileSync(vexil, words, { cwd: scratch, stdio: ["ignore", "pipe", "pipe"] }); }
// The one line vexil prints on standard error when it refuses words.
function vexilRefusal(words) {
  try {
    runVexil(words);
  } catch (e) {
    return e.stderr.toString().trim();
  }
  throw new Error(`vexil ${words.join(" ")} did not fail`);
}

// The RGB codes of an 8-bit PNG's pixel, read from its bytes (no colour
// management between the file and the test).
function pngPixel(png, x, y) {
  let at = 8, width = 0, height = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
    if (type === "IHDR") {
      width = png.readUInt32BE(at + 8);
      height = png.readUInt32BE(at + 12);
      assert.equal(png[at + 16], 8, "8 bits a sample");
      assert.equal(png[at + 17], 2, "RGB");
    }
    if (type === "IDAT") data.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * 3;
  let previous = Buffer.alloc(stride), row = null;
  for (let j = 0; j <= y && j < height; ++j) {
    const filter = raw[j * (stride + 1)];
    const line = raw.subarray(j * (stride + 1) + 1, (j + 1) * (stride + 1));
    row = Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= 3 ? row[i - 3] : 0, b = previous[i], c = i >= 3 ? previous[i - 3] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      row[i] = (line[i] + predictor) & 0xff;
    }
    previous = row;
  }
  return [...row.subarray(x * 3, x * 3 + 3)];
}

// The newest image of the page (or of B) once it is shown in full, as bytes.
async function shownImage(page, id = "image") {
  await page.waitForFunction(
    (side) => {
      const state = side === "image" ? window.preview : window.preview.b;
      return (side !== "image" || document.body.dataset.state !== "busy") && state.shownGen === state.gen &&
             state.shownStage === "full";
    }, { timeout: 20_000 }, id);
  const base64 = await page.evaluate(async (side) => {
    const bytes = new Uint8Array(await (await fetch(document.getElementById(side).src)).arrayBuffer());
    let text = "";
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  }, id);
  return Buffer.from(base64, "base64");
}

const field = (name, kind = "input.number") => `.param[data-name="${name}"] ${kind}`;

async function retype(page, selector, text) {
  const input = await page.$(selector);
  await input.click({ clickCount: 3 });
  await input.type(text);
}

// Once the settings rest, a step of the history and the address.
async function settled(page) { await page.waitForFunction(() => window.preview.settled(), { timeout: 5_000 }); }

async function valueOf(page, name) { return page.$eval(field(name), (i) => i.value); }

// Ctrl (with Shift) and a key, as the page's shortcuts take them.
async function shortcut(page, key, shift = false) {
  await page.keyboard.down("Control");
  if (shift) await page.keyboard.down("Shift");
  await page.keyboard.press(key);
  if (shift) await page.keyboard.up("Shift");
  await page.keyboard.up("Control");
}

async function probeOver(page, fx, fy) {
  const r = await page.$eval("#image", (i) => { const b = i.getBoundingClientRect(); return [b.x, b.y, b.width, b.height]; });
  await page.mouse.move(r[0] + r[2] * fx, r[1] + r[3] * fy);
}

async function run() {
  const { url } = await startServer();
  browser = await launchBrowser();
  const page = await browser.newPage();
  const pageErrors = [], failures = [];
  page.on("pageerror", (e) => pageErrors.push(e.message));
  page.on("response", (r) => { if (r.status() >= 400) failures.push(`${r.status()} ${new URL(r.url()).pathname}`); });
  await page.goto(url);
  const first = await shownImage(page);
  assert.deepEqual([...first.subarray(1, 4)], [0x50, 0x4e, 0x47], "the page shows a PNG");

  // 13 parameters in 2 groups, in the module's order, and the last group
  // whole in the window.
  const groups = await page.$$eval("fieldset.group", (sets) => sets.map((s) => ({
    name: s.querySelector("legend").textContent,
    parameters: [...s.querySelectorAll(".param")].map((p) => `${p.dataset.name}:${p.dataset.type}`),
    bottom: s.getBoundingClientRect().bottom,
  })));
  assert.equal(groups.length, 2);
  assert.deepEqual(groups.map((g) => g.name), ["Noise", "Vexil Options"]);
  assert.equal(groups.flatMap((g) => g.parameters).length, 13);
  assert.deepEqual(groups[0].parameters, ["Turbulence:float", "Octaves:int", "Omega:float", "Variation:float", "Seed:int"]);
  assert.ok(groups[1].bottom <= VIEWPORT.height, `Vexil Options ends at ${groups[1].bottom}, within the window`);

  // Drag the Line Width slider's thumb to the right, through several values.
  const slider = await page.$(field("Line Width", "input[type=range]"));
  const box = await slider.boundingBox();
  const y = box.y + box.height / 2;
  const thumb = box.x + box.width * 0.1;
  await page.mouse.move(thumb, y);
  await page.mouse.down();
  for (let k = 1; k <= 8; ++k) await page.mouse.move(thumb + (box.width * 0.3 * k) / 8, y);
  await page.mouse.up();
  const widened = await shownImage(page);
  assert.notEqual(await valueOf(page, "Line Width"), "0.1", "the slider moved");
  assert.ok(!widened.equals(first), "moving the slider changes the image");

  await page.click(field("Random Color", "input[type=checkbox]"));
  const coloured = await shownImage(page);
  assert.ok(!coloured.equals(widened), "ticking Random Color changes the image");

  // The copied command line, run with the real vexil, writes the bytes the page shows.
  await page.click("#copy");
  const command = await page.$eval("#command", (i) => i.value);
  assert.match(command, /^vexil render .*--set 'Line Width=[0-9.]+' --set 'Random Color=true'.* -o render\.png$/);
  execFileSync("sh", ["-c", `"$0" ${command.slice("vexil ".length)} --quiet`, vexil], { cwd: scratch });
  assert.ok(readFileSync(join(scratch, "render.png")).equals(coloured),
            "the page shows, byte for byte, what its command line writes");

  // A bad value in a number box: the command line's message, and the server answers on.
  await retype(page, field("Line Width"), "abc");
  await page.waitForFunction(() => document.body.dataset.state === "error", { timeout: 10_000 });
  assert.equal(await page.$eval("#error", (e) => e.textContent),
               'vexil: invalid value "abc" for "Line Width"; expected a float (such as 0.25, -1e3, nan or inf)');
  assert.equal((await fetch(url + "api/module")).status, 200, "the server answers after a bad request");
  await retype(page, field("Line Width"), "0.3");
  const fixed = await shownImage(page);
  assert.ok(!fixed.equals(coloured));

  // Once a render takes long (turbulence at many octaves), a change shows a
  // quick low-resolution image before the full one.
  await page.select("#size", "768");
  await page.select("#aa", "2");
  await retype(page, field("Octaves"), "12");  // within the preview's budget
  await retype(page, field("Turbulence"), "0.8");
  await shownImage(page);
  const slow = await page.evaluate(() => window.preview.lastFullSeconds);
  await page.evaluate(() => {
    const image = document.getElementById("image");
    window.stagesSeen = [];
    new MutationObserver(() => window.stagesSeen.push(image.dataset.stage))
      .observe(image, { attributes: true, attributeFilter: ["src"] });
  });
  await retype(page, field("Random Fill"), "#3366cc");
  await shownImage(page);
  const stages = await page.evaluate(() => window.stagesSeen);
  if (slow > 0.15) assert.deepEqual(stages, ["quick", "full"], `a ${slow} s render is preceded by a quick image`);
  else console.log(`browser test: renders take ${slow} s here, too fast for a quick image first`);

  // Many octaves warn on the page; beyond the budget the refusal names it.
  await retype(page, field("Octaves"), "100");
  await page.waitForFunction(() => document.getElementById("error").textContent.includes("budget"), { timeout: 10_000 });
  assert.match(await page.$eval("#error", (e) => e.textContent),
               /^vexil: a preview of 768x768 at --aa 2 with 100 octaves costs 235929600 sample-octaves, .* the server's budget is 33554432 an image/);
  await page.select("#size", "256");
  await page.select("#aa", "1");
  await shownImage(page);
  assert.match(await page.$eval("#warnings", (e) => e.textContent), /^Octaves 100 is above 64: /);

  // Reset all: the module's defaults and their image; a parameter's own reset.
  await page.select("#size", "512");
  await page.click("#reset-all");
  assert.ok((await shownImage(page)).equals(first), "reset all shows the defaults' image");
  assert.equal(await page.$eval("#warnings", (e) => e.textContent), "");
  await retype(page, field("Line Width"), "0.6");
  await shownImage(page);
  assert.ok(await page.$eval('.param[data-name="Line Width"]', (r) => r.classList.contains("changed")));
  await page.click('.param[data-name="Line Width"] .reset');
  assert.ok((await shownImage(page)).equals(first), "the parameter's reset brings its default back");
  assert.equal(await valueOf(page, "Line Width"), "0.1");

  // The colour a picker shows is the code the PNG stores and the probe's swatch shows.
  await retype(page, field("Line Width"), "0");
  await page.$eval(field("Fill Color", "input[type=color]"), (picker) => {
    picker.value = "#1d3f8a";
    picker.dispatchEvent(new Event("input", { bubbles: true }));
  });
  const fill = await shownImage(page);
  await settled(page);
  assert.deepEqual(pngPixel(fill, 100, 100), [0x1d, 0x3f, 0x8a], "the PNG stores the picked codes");
  assert.equal(await valueOf(page, "Fill Color"), "#1d3f8a");
  await probeOver(page, 0.4, 0.4);
  await page.waitForFunction(() => document.getElementById("probe").textContent.includes("#1d3f8a"), { timeout: 10_000 });
  assert.equal(await page.$eval("#probe .swatch", (s) => getComputedStyle(s).backgroundColor), "rgb(29, 63, 138)");

  // Undo and redo, by keys and by buttons, a step for each change.
  await retype(page, field("Line Width"), "0.5");
  const wide = await shownImage(page);
  await settled(page);
  await shortcut(page, "z");
  assert.ok((await shownImage(page)).equals(fill), "Ctrl+Z undoes the change");
  assert.equal(await valueOf(page, "Line Width"), "0");
  await shortcut(page, "z", true);
  assert.ok((await shownImage(page)).equals(wide), "Ctrl+Shift+Z redoes it");
  assert.equal(await valueOf(page, "Line Width"), "0.5");
  await page.click("#undo");
  assert.ok((await shownImage(page)).equals(fill));
  await page.click("#redo");
  assert.ok((await shownImage(page)).equals(wide));
  assert.ok(await page.$eval("#redo", (b) => b.disabled), "nothing more to redo");

  // The dice: another seed, which the command line names.
  const seed = await valueOf(page, "Seed");
  await page.click('.param[data-name="Seed"] button.dice');
  await shownImage(page);
  const rolled = await valueOf(page, "Seed");
  assert.notEqual(rolled, seed);
  assert.ok(Number.isInteger(Number(rolled)) && Number(rolled) >= 0 && Number(rolled) <= 1000, rolled);
  assert.match(await page.$eval("#command", (i) => i.value), new RegExp(`--set Seed=${rolled} `));

  // The settings live in the address: a reload, and the link in another tab, show the same image.
  await retype(page, field("Turbulence"), "0.5");
  const linked = await shownImage(page);
  await page.waitForFunction(() => location.hash.includes("Turbulence%3D0.5"), { timeout: 5_000 });
  const address = page.url();
  assert.match(address, /#.*set=Line\+Width%3D0\.5.*set=Fill\+Color%3D%231d3f8a/);
  await page.reload();
  assert.ok((await shownImage(page)).equals(linked), "a reload keeps the settings");
  assert.equal(await valueOf(page, "Fill Color"), "#1d3f8a");
  assert.equal(await page.$eval(field("Fill Color", "input[type=color]"), (p) => p.value), "#1d3f8a");
  const shared = await browser.newPage();
  await shared.goto(address);
  assert.ok((await shownImage(shared)).equals(linked), "a shared link shows the same image");
  await shared.close();

  // A file that vexil wrote: its settings and view are taken up, so the page
  // shows its image again; a file --like refuses gets --like's message.
  runVexil(["render", "--set", "Line Width=0.25", "--set", "Random Color=on", "--set", "random fill=#3366cc",
            "--size", "96x64", "--bounds", "0,0,3,2", "-o", "like.png", "--quiet"]);
  runVexil(["render", "--scene", "sphere", "--aa", "2", "--size", "80", "--set", "Axis=Z", "-o", "like.exr", "--quiet"]);
  runVexil(["render", "--like", "like.exr", "-o", "like-exr.png", "--quiet"]);
  runVexil(["sweep", "--set", "line width=0.1,0.2", "--size", "16", "-o", "sheet.png"]);
  const open = async (name) => {
    await (await page.$("#file")).uploadFile(join(scratch, name));
    await page.waitForFunction((n) => [document.getElementById("warnings"), document.getElementById("error")]
      .some((e) => e.textContent.includes(n)), { timeout: 10_000 }, name);
  };
  await open("like.png");
  assert.ok((await shownImage(page)).equals(readFileSync(join(scratch, "like.png"))), "an opened PNG is rendered again");
  assert.match(await page.$eval("#warnings", (e) => e.textContent), /^like\.png: its settings are taken up/);
  assert.equal(await valueOf(page, "Random Fill"), "0.033104766,0.13286832,0.60382736");
  assert.equal(await page.$eval(field("Random Fill", "input[type=color]"), (p) => p.value), "#3366cc");
  await open("like.exr");
  assert.ok((await shownImage(page)).equals(readFileSync(join(scratch, "like-exr.png"))),
            "an opened EXR is rendered again, as --like renders it");
  assert.equal(await page.$eval("#scene", (s) => s.value), "sphere");
  await open("sheet.png");
  assert.equal(await page.$eval("#error", (e) => e.textContent),
               vexilRefusal(["render", "--like", "sheet.png", "-o", "never.png"]));
  await shortcut(page, "z");  // back to the plane of before the EXR
  await shownImage(page);
  assert.equal(await page.$eval("#scene", (s) => s.value), "plane");

  // The probe follows a change of scene: the sphere's point, not the plane's.
  await probeOver(page, 0.5, 0.5);
  await page.waitForFunction(() => document.getElementById("probe").textContent.includes("\u2192"), { timeout: 10_000 });
  const onPlane = await page.$eval("#probe", (p) => p.textContent);
  await page.select("#scene", "sphere");
  await shownImage(page);
  await page.waitForFunction((before) => document.getElementById("probe").textContent !== before, { timeout: 10_000 },
                             onPlane);
  const onSphere = /\(([^)]*)\)/.exec(await page.$eval("#probe", (p) => p.textContent))[1].split(", ").map(Number);
  assert.ok(onSphere[2] > 1.9, `the sphere's front, at about its scale of 2 in z: ${onSphere}`);
  assert.equal(/\(([^)]*)\)/.exec(onPlane)[1].split(", ")[2], "0", "the plane's slice");
  await page.select("#scene", "plane");
  await shownImage(page);

  // A/B: B keeps the settings of when it began while A changes; the probe
  // shows both colours; a swap edits B.
  await page.click("#ab");
  const before = await shownImage(page);
  assert.ok((await shownImage(page, "image-b")).equals(before), "B starts as A");
  await page.click(field("Invert", "input[type=checkbox]"));
  const inverted = await shownImage(page);
  assert.ok(!inverted.equals(before));
  assert.ok((await shownImage(page, "image-b")).equals(before), "B stays");
  await probeOver(page, 0.3, 0.5);
  await page.waitForFunction(() => document.getElementById("probe-b").textContent.startsWith("B: "), { timeout: 10_000 });
  const [probeA, probeB] = await page.$$eval("#probe .swatch, #probe-b .swatch", (s) => s.map((e) => e.style.background));
  assert.ok(probeA && probeB && probeA !== probeB, `A and B probed apart: ${probeA}, ${probeB}`);
  assert.match(await page.$eval("#probe", (p) => p.textContent), /^A: /);
  await page.click("#ab-swap");
  assert.ok((await shownImage(page)).equals(before), "after a swap A shows what B showed");
  assert.ok((await shownImage(page, "image-b")).equals(inverted));
  assert.equal(await page.$eval(field("Invert", "input[type=checkbox]"), (c) => c.checked), false);

  // A group folds away, and stays folded on the next visit.
  const top = async () => page.$eval("fieldset.group:last-of-type", (s) => s.getBoundingClientRect().top);
  const unfolded = await top();
  await page.click("fieldset.group legend button");
  assert.ok(await top() < unfolded - 100, "folding Noise moves Vexil Options up");
  await page.reload();
  await shownImage(page);
  assert.ok(await page.$eval("fieldset.group", (s) => s.classList.contains("collapsed")));
  await page.click("fieldset.group legend button");

  // A second tab: its own controls and images, and the first tab's left alone.
  const kept = await shownImage(page);
  const other = await browser.newPage();
  await other.goto(url);
  assert.ok((await shownImage(other)).equals(first), "a new tab starts from the module's defaults");
  await other.click(field("Invert", "input[type=checkbox]"));
  assert.ok(!(await shownImage(other)).equals(first));
  assert.ok((await shownImage(page)).equals(kept), "the first tab shows what it showed");
  await other.close();

  // A module at a path of other letters than ASCII: the command line the
  // page shows names it as it is, and writes what the page shows.
  const folder = join(scratch, "módulo");
  mkdirSync(folder, { recursive: true });
  const moved = join(folder, "vexil_texture.so");
  copyFileSync(moduleFile, moved);
  const elsewhere = await startServer(["--module", moved]);
  const third = await browser.newPage();
  await third.goto(elsewhere.url);
  const shownThere = await shownImage(third);
  const named = await third.$eval("#command", (i) => i.value);
  assert.ok(named.startsWith(`vexil render --module '${moved}' `), named);
  execFileSync("sh", ["-c", `"$0" ${named.slice("vexil ".length)} --quiet`, vexil], { cwd: scratch });
  assert.ok(readFileSync(join(scratch, "render.png")).equals(shownThere), "the module's path reads as it is");
  await third.close();
  elsewhere.server.kill();

  if (screenshotAt) {
    await page.click("#reset-all");
    await page.select("#size", "512");
    await page.click("#reset-view");
    await retype(page, field("Turbulence"), "0.35");
    await retype(page, field("Line Width"), "0.3");
    await page.click(field("Random Color", "input[type=checkbox]"));
    await page.$eval(field("Random Fill", "input[type=color]"), (picker) => {
      picker.value = "#3366cc";
      picker.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await shownImage(page);
    await page.click("#ab");  // B: these settings; A: with random widths
    await page.click(field("Random Scale", "input[type=checkbox]"));
    await shownImage(page);
    await shownImage(page, "image-b");
    await probeOver(page, 0.3, 0.45);
    await page.waitForFunction(() => document.getElementById("probe-b").textContent.includes("\u2192"), { timeout: 10_000 });
    await page.screenshot({ path: screenshotAt });
  }
  assert.deepEqual(pageErrors, [], "the page threw no error");
  // The only requests that failed are the mistakes made on purpose: values
  // that do not read (typed a key at a time), a preview beyond the budget, a
  // sweep sheet opened; no missing icon, and superseded renders are answered
  // 204, which a browser does not log as an error.
  assert.ok(failures.length > 0 && failures.every((f) => /^(400 \/api\/render\.png|422 \/api\/(render\.png|like))$/.test(f)),
            failures.join(", "));
  console.log("browser test: 13 parameters in 2 groups within 1280x800; slider and checkbox change the image; " +
              "the shown PNG is the copied command's file; picked colours are the PNG's codes; undo, redo, resets, " +
              "dice, the address, opened files, A/B, warnings, the budget, the probe; a bad value shows its message; two tabs");
}

let failed = false;
try {
  await run();
} catch (e) {
  failed = true;
  console.error("browser test failed:", e);
} finally {
  clearTimeout(hardTimeout);
  try { await browser?.close(); } catch { /* stopped below */ }
  stopAll();
}
console.log(failed ? "0 passed, 1 failed" : "1 passed, 0 failed");
process.exit(failed ? 1 : 0);
