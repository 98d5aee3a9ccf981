// vexil serve in a real browser: the system's headless Chromium, driven by
// puppeteer-core, against `vexil serve --port 0` on loopback.
//
//   node tests/serve/browser_test.mjs VEXIL [--screenshot PNG]
//
// Checks that the page lists the module's parameters by group, that dragging
// the Line Width slider and ticking Random Color change the image, that the
// PNG the page shows is the file its copied command line renders, and that a
// bad value shows the command line's message while the server answers on.
// Every process it starts is stopped by its pid, also on failure or timeout.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";
import puppeteer from "puppeteer-core";

const CHROMIUM = "/usr/bin/chromium";
const HARD_TIMEOUT_MS = 50_000;

const [vexilArgument, ...rest] = process.argv.slice(2);
const screenshotAt = rest[0] === "--screenshot" ? rest[1] : null;
if (!vexilArgument) {
  console.error("usage: node browser_test.mjs VEXIL [--screenshot PNG]");
  process.exit(2);
}
const vexil = resolve(vexilArgument);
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

function startServer() {
  const server = spawn(vexil, ["serve", "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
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
                "--window-size=1280,900"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const b = await puppeteer.launch({
    executablePath: CHROMIUM, ignoreDefaultArgs: true, pipe: true, args: [...args, "about:blank"],
    defaultViewport: { width: 1280, height: 900 },
  });
  started.push(b.process().pid);
  return b;
}

// The newest image of the page once it is shown in full, as bytes.
async function shownImage(page) {
  await page.waitForFunction(
    () => document.body.dataset.state !== "busy" && window.preview.shownGen === window.preview.gen &&
          window.preview.shownStage === "full", { timeout: 20_000 });
  const base64 = await page.evaluate(async () => {
    const bytes = new Uint8Array(await (await fetch(document.getElementById("image").src)).arrayBuffer());
    let text = "";
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  });
  return Buffer.from(base64, "base64");
}

async function run() {
  const { url } = await startServer();
  browser = await launchBrowser();
  const page = await browser.newPage();
  const pageErrors = [];
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await page.goto(url);
  const first = await shownImage(page);
  assert.deepEqual([...first.subarray(1, 4)], [0x50, 0x4e, 0x47], "the page shows a PNG");

  // 13 parameters in 2 groups, in the module's order.
  const groups = await page.$$eval("fieldset.group", (sets) => sets.map((s) => ({
    name: s.querySelector("legend").textContent,
    parameters: [...s.querySelectorAll(".param")].map((p) => `${p.dataset.name}:${p.dataset.type}`),
  })));
  assert.equal(groups.length, 2);
  assert.deepEqual(groups.map((g) => g.name), ["Noise", "Vexil Options"]);
  assert.equal(groups.flatMap((g) => g.parameters).length, 13);
  assert.deepEqual(groups[0].parameters, ["Turbulence:float", "Octaves:int", "Omega:float", "Variation:float", "Seed:int"]);

  // Drag the Line Width slider's thumb to the right, through several values.
  const slider = await page.$('.param[data-name="Line Width"] input[type=range]');
  const box = await slider.boundingBox();
  const y = box.y + box.height / 2;
  const thumb = box.x + box.width * 0.1;
  await page.mouse.move(thumb, y);
  await page.mouse.down();
  for (let k = 1; k <= 8; ++k) await page.mouse.move(thumb + (box.width * 0.3 * k) / 8, y);
  await page.mouse.up();
  const widened = await shownImage(page);
  const width = await page.$eval('.param[data-name="Line Width"] input.number', (i) => i.value);
  assert.notEqual(width, "0.1", "the slider moved");
  assert.ok(!widened.equals(first), "moving the slider changes the image");

  await page.click('.param[data-name="Random Color"] input[type=checkbox]');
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
  const number = await page.$('.param[data-name="Line Width"] input.number');
  await number.click({ clickCount: 3 });
  await number.type("abc");
  await page.waitForFunction(() => document.body.dataset.state === "error", { timeout: 10_000 });
  const error = await page.$eval("#error", (e) => e.textContent);
  assert.equal(error, 'vexil: invalid value "abc" for "Line Width"; expected a float (such as 0.25, -1e3, nan or inf)');
  const answer = await fetch(url + "api/module");
  assert.equal(answer.status, 200, "the server answers after a bad request");
  await number.click({ clickCount: 3 });
  await number.type("0.3");
  const fixed = await shownImage(page);
  assert.ok(!fixed.equals(coloured));

  // Once a render takes long (turbulence at many octaves), a change shows a
  // quick low-resolution image before the full one.
  const retype = async (selector, text) => {
    const input = await page.$(selector);
    await input.click({ clickCount: 3 });
    await input.type(text);
  };
  await page.select("#size", "768");
  await page.select("#aa", "2");
  await retype('.param[data-name="Octaves"] input.number', "12");  // within the preview's budget
  await retype('.param[data-name="Turbulence"] input.number', "0.8");
  await shownImage(page);
  const slow = await page.evaluate(() => window.preview.lastFullSeconds);
  await page.evaluate(() => {
    const image = document.getElementById("image");
    window.stagesSeen = [];
    new MutationObserver(() => window.stagesSeen.push(image.dataset.stage))
      .observe(image, { attributes: true, attributeFilter: ["src"] });
  });
  await retype('.param[data-name="Random Fill"] input.number', "#3366cc");
  await shownImage(page);
  const stages = await page.evaluate(() => window.stagesSeen);
  if (slow > 0.15) assert.deepEqual(stages, ["quick", "full"], `a ${slow} s render is preceded by a quick image`);
  else console.log(`browser test: renders take ${slow} s here, too fast for a quick image first`);

  // A second tab: its own controls and images, and the first tab's left alone.
  const before = await shownImage(page);
  const other = await browser.newPage();
  await other.goto(url);
  assert.ok((await shownImage(other)).equals(first), "a new tab starts from the module's defaults");
  await other.click('.param[data-name="Invert"] input[type=checkbox]');
  assert.ok(!(await shownImage(other)).equals(first));
  assert.ok((await shownImage(page)).equals(before), "the first tab shows what it showed");
  await other.close();

  if (screenshotAt) {
    await page.mouse.move(700, 300);  // a probe under the cursor
    await page.waitForFunction(() => document.getElementById("probe").textContent.includes("\u2192"), { timeout: 10_000 });
    await page.screenshot({ path: screenshotAt });
  }
  assert.deepEqual(pageErrors, [], "the page threw no error");
  console.log("browser test: 13 parameters in 2 groups; slider and checkbox change the image; " +
              "the shown PNG is the copied command's file; a bad value shows its message; two tabs");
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
