// Pages for the back end's pet paths, picked by the page's "case" query:
// a sheet fetched through the image scheme and drawn on a canvas, and the
// message channel a pet page hands over with pet_init.
const bridge = window.__purrlocke;
const which = new URLSearchParams(location.search).get('case');

function report(ok, detail = '') {
  return bridge.invoke('report', { ok, detail: String(detail) });
}

function failures(checks) {
  return checks.filter(([, ok]) => !ok).map(([name]) => name).join(', ');
}

// The sheet the test writes: red, green / blue, white.
const SHEET_PIXELS = [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255];

function canvas2x2() {
  const canvas = document.createElement('canvas');
  canvas.width = 2;
  canvas.height = 2;
  document.body.appendChild(canvas);
  return canvas.getContext('2d', { willReadFrequently: true });
}

const cases = {
  async sheet() {
    const checks = [];
    const urls = await bridge.invoke('pet_urls');
    const context = canvas2x2();

    const sheet = await fetch(urls.sheetUrl);
    checks.push(['sheet answered', sheet.status === 200]);
    checks.push(['sheet type', sheet.headers.get('content-type') === 'image/png']);
    checks.push(['sheet cache', sheet.headers.get('cache-control') === 'public, max-age=31536000, immutable']);
    context.drawImage(await createImageBitmap(await sheet.blob()), 0, 0);
    checks.push(['sheet pixels', context.getImageData(0, 0, 2, 2).data.join() === SHEET_PIXELS.join()]);

    // As an image element too, readable back from the canvas.
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.src = urls.thumbUrl;
    await image.decode();
    context.clearRect(0, 0, 2, 2);
    context.drawImage(image, 0, 0);
    let pixels = '';
    try {
      pixels = context.getImageData(0, 0, 2, 2).data.join();
    } catch (error) {
      pixels = String(error);
    }
    checks.push(['thumb pixels', pixels === SHEET_PIXELS.join()]);

    const missing = await fetch(urls.missingUrl);
    checks.push(['unknown pet 404', missing.status === 404 && (await missing.text()) === '']);
    const escape = await fetch('purrlocke://localhost/sheet/%2e%2e/%2e%2e/secret.png');
    checks.push(['traversal 404', escape.status === 404]);
    await report(checks.every(([, ok]) => ok), failures(checks) + ' ' + JSON.stringify(urls));
  },

  async channel() {
    const got = [];
    const channel = bridge.channel((message) => {
      got.push(message);
      if (got.length === 200) report(true, JSON.stringify(got));
    });
    await bridge.invoke('pet_init', { channel });
    await bridge.invoke('start_cursor');
  },
};

cases[which]().catch((error) => report(false, `${which} threw ${error}`));
