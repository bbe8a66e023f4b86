// Debian's headless Firefox for tests/web/web_test.py, driven by puppeteer-core
// over WebDriver BiDi (Debian has no geckodriver). One JSON request a line on
// standard input, one JSON answer a line on standard output: {value} or
// {error}. The first answer, {value: version}, says the browser started.
//
// Scripts come as the bodies of functions in the WebDriver way: their
// arguments in `arguments`; an asynchronous one ends by calling its last
// argument with the result.
import readline from 'node:readline';
import puppeteer from 'puppeteer-core';

const [, , executable, width, height] = process.argv;

function answer(a) { process.stdout.write(JSON.stringify(a) + '\n'); }

const browser = await puppeteer.launch({
  browser: 'firefox', executablePath: executable, headless: true,
  defaultViewport: { width: Number(width), height: Number(height) },
  protocolTimeout: 120_000,
  // Sound waits for a gesture, as in a browser of its own (not a test's).
  extraPrefsFirefox: { 'media.autoplay.default': 1, 'media.autoplay.blocking_policy': 0 },
});
const page = await browser.newPage();

function run(body, args, asynchronous) {
  return page.evaluate((body, args, asynchronous) => {
    const f = new Function(body);
    if (!asynchronous) return f.apply(null, args);
    return new Promise((resolve) => f.apply(null, [...args, resolve]));
  }, body, args, asynchronous);
}

const requests = {
  get: ({ url }) => page.goto(url, { waitUntil: 'load' }).then(() => null),
  script: ({ body, args }) => run(body, args, false),
  asyncScript: ({ body, args }) => run(body, args, true),
  // A real key press and a real click: the gestures that let sound and
  // fullscreen start.
  // puppeteer's BiDi keyboard knows the space bar by its character.
  press: ({ key }) => page.keyboard.press(key === 'Space' ? ' ' : key),
  // Keys held together, the last pressed between the others' down and up.
  chord: async ({ keys }) => {
    for (const k of keys.slice(0, -1)) await page.keyboard.down(k);
    await page.keyboard.press(keys[keys.length - 1]);
    for (const k of keys.slice(0, -1).reverse()) await page.keyboard.up(k);
  },
  click: ({ selector }) => page.click(selector),
  // A finger on the middle of the element.
  tap: async ({ selector }) => {
    const box = await (await page.$(selector)).boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  },

  displayed: ({ selector }) => page.$(selector).then((e) => e !== null && e.isVisible()),
  text: ({ selector }) => page.$eval(selector, (e) => e.innerText),
};

answer({ value: await browser.version() });
for await (const line of readline.createInterface({ input: process.stdin })) {
  const request = JSON.parse(line);
  try {
    answer({ value: (await requests[request.op](request)) ?? null });
  } catch (e) {
    answer({ error: String(e && e.stack || e) });
  }
}
await browser.close();
