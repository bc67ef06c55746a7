// Scenarios for the shell's window tests, picked by the page's "case" query.
const bridge = window.__purrlocke;
const which = new URLSearchParams(location.search).get('case');

function report(ok, detail = '') {
  return bridge.invoke('report', { ok, detail: String(detail) });
}

async function rejection(promise) {
  try {
    await promise;
    return null;
  } catch (error) {
    return error;
  }
}

function failures(checks) {
  return checks.filter(([, ok]) => !ok).map(([name]) => name).join(', ');
}

const SHEET_PIXELS = [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255];

const cases = {
  async commands() {
    const checks = [];
    const sent = { n: 1.5, big: 1e16, s: 'é\u2028"\\\n', list: [1, null, true], nested: { a: {} } };
    const echo = await bridge.invoke('echo', sent);
    checks.push(['echo', JSON.stringify(echo) === JSON.stringify(sent)]);
    checks.push(['no arguments', JSON.stringify(await bridge.invoke('echo')) === '{}']);
    checks.push(['answered later from a thread', (await bridge.invoke('late')) === 'later']);
    const failed = await rejection(bridge.invoke('fail'));
    checks.push(['error sentence', failed instanceof Error && failed.message === 'Not enough gold.']);
    const refused = await rejection(bridge.invoke('forbidden'));
    checks.push(['refused', refused instanceof Error && refused.message === 'Command forbidden not allowed by ACL']);
    const dropped = await rejection(bridge.invoke('drop'));
    checks.push(['dropped', dropped instanceof Error && dropped.message === 'The command was dropped.']);
    const badArgs = await rejection(bridge.invoke('echo', [1, 2]));
    checks.push(['array arguments', badArgs instanceof Error && badArgs.message === 'The arguments of command echo must be an object.']);
    // The shell names the caller from its own records, whatever the message claims.
    const port = window.webkit.messageHandlers.purrlocke;
    // Answers and refusals come back as the reply's error text.
    const who = await rejection(port.postMessage(JSON.stringify({ cmd: 'who', args: {}, window: 'manager', label: 'manager' })));
    checks.push(['caller from the shell', who instanceof Error && who.message === '="main"' && bridge.label === 'main']);
    const malformed = await rejection(port.postMessage('{"cmd":'));
    checks.push(['malformed call', malformed instanceof Error && malformed.message === '!The command call was malformed.']);
    checks.push(['null answer', (await bridge.invoke('echo_null')) === null]);
    checks.push(['bridge frozen', Object.isFrozen(bridge)]);
    await report(checks.every(([, ok]) => ok), failures(checks));
  },

  async events() {
    const got = [];
    const stop = bridge.listen('ping', () => report(false, 'a stopped listener heard an event'));
    stop();
    bridge.listen('ping', (payload) => {
      got.push(payload);
      if (got.length === 3) {
        report(JSON.stringify(got) === '[{"n":1},{"n":2},{"n":3}]', JSON.stringify(got));
      }
    });
    await bridge.invoke('start_pings');
  },

  async bystander() {
    bridge.listen('ping', () => report(false, 'an event reached another window'));
    await bridge.invoke('listening');
  },

  async channel() {
    const last = [-1, -1, -1, -1];
    let count = 0;
    let fault = '';
    const channel = bridge.channel((message) => {
      if (message.i !== last[message.t] + 1 && !fault) fault = `thread ${message.t}: ${message.i} after ${last[message.t]}`;
      last[message.t] = message.i;
      count += 1;
      if (count === 2000) report(!fault, fault);
    });
    await bridge.invoke('open_channel', { channel });
  },

  async scheme() {
    const checks = [];
    const missing = await fetch('purrlocke://localhost/unknown');
    checks.push(['unknown is 404', missing.status === 404]);
    const sheet = await fetch('purrlocke://localhost/sheet/cat?v=1');
    checks.push(['sheet is 200 png', sheet.status === 200 && sheet.headers.get('content-type') === 'image/png']);
    const canvas = document.createElement('canvas');
    canvas.width = 2;
    canvas.height = 2;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(await createImageBitmap(await sheet.blob()), 0, 0);
    checks.push(['fetched sheet pixels', context.getImageData(0, 0, 2, 2).data.join() === SHEET_PIXELS.join()]);
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.src = 'purrlocke://localhost/sheet/cat?v=2';
    await image.decode();
    context.clearRect(0, 0, 2, 2);
    context.drawImage(image, 0, 0);
    let pixels = '';
    try {
      pixels = context.getImageData(0, 0, 2, 2).data.join();
    } catch (error) {
      pixels = String(error);
    }
    checks.push(['image pixels readable', pixels === SHEET_PIXELS.join()]);
    await report(checks.every(([, ok]) => ok), failures(checks));
  },

  async navigate() {
    const opened = window.open('purrlocke-app://localhost/test.html?case=hello');
    location.href = 'about:blank';
    setTimeout(() => {
      location.href = 'purrlocke://localhost/sheet/cat';
    }, 50);
    setTimeout(() => {
      const stayed = location.href.startsWith('purrlocke-app://localhost/test.html');
      report(opened === null && stayed, `opened=${opened} at ${location.href}`);
    }, 600);
  },

  async animate() {
    document.documentElement.style.background = 'transparent';
    const canvas = document.createElement('canvas');
    canvas.width = 160;
    canvas.height = 160;
    document.body.append(canvas);
    const context = canvas.getContext('2d');
    let frame = 0;
    const draw = () => {
      context.clearRect(0, 0, 160, 160);
      context.fillStyle = `hsl(${(frame * 7) % 360} 80% 50%)`;
      context.fillRect(40 + 30 * Math.sin(frame / 9), 40, 60, 60);
      frame += 1;
      requestAnimationFrame(draw);
    };
    requestAnimationFrame(draw);
    await bridge.invoke('hello');
  },

  async inline() {
    // inline.html carries an inline script, which the policy must block.
    await report(window.inlineRan !== true, 'the inline script ran');
  },

  async clicks() {
    document.documentElement.style.background = 'transparent';
    document.body.style.margin = '0';
    document.body.style.height = '100vh';
    document.body.addEventListener('pointerdown', (event) => {
      bridge.invoke('clicked', { x: event.clientX, y: event.clientY, button: event.button });
    });
    await bridge.invoke('hello');
  },

  async backdrop() {
    document.documentElement.style.background = 'rgb(255, 0, 0)';
    await bridge.invoke('hello');
  },

  async square() {
    // Transparent all around a blue square in the middle.
    const square = document.createElement('div');
    square.style.cssText = 'position:fixed;left:75px;top:75px;width:50px;height:50px;background:rgb(0,0,255)';
    document.body.append(square);
    await bridge.invoke('hello');
  },

  async hello() {
    await bridge.invoke('hello');
  },

  async closing() {
    const stop = bridge.onCloseRequested(() => report(false, 'a removed close handler ran'));
    stop();
    bridge.onCloseRequested(async () => {
      await new Promise((resolve) => setTimeout(resolve, 300));
      await bridge.invoke('saved');
    });
    await bridge.invoke('hello');
  },

  // Commands in waves, answered on the main thread, from worker threads,
  // later, with an error or not at all; every answer must be the one asked
  // for. "n" commands in all; "churn" pages never report and keep asking
  // until their window goes.
  async soak() {
    const params = new URLSearchParams(location.search);
    const total = Number(params.get('n')) || 1000;
    const churn = params.has('churn');
    const wave = 40;
    let fault = '';
    let answered = 0;
    const check = (i, how, token) => (reply) => {
      answered += 1;
      if (how === 'fail' || how === 'drop') {
        fault ||= `command ${i} (${how}) was answered`;
      } else if (!reply || reply.token !== token || reply.i !== i || reply.words.length !== i % 7) {
        fault ||= `command ${i} (${how}) got ${JSON.stringify(reply).slice(0, 200)}`;
      }
    };
    const refused = (i, how) => (error) => {
      answered += 1;
      const expected = how === 'fail' ? `Command ${i} failed.` : 'The command was dropped.';
      if ((how !== 'fail' && how !== 'drop') || !(error instanceof Error) || error.message !== expected) {
        fault ||= `command ${i} (${how}) was refused: ${error && error.message}`;
      }
    };
    bridge.listen('tick', () => {});
    await bridge.invoke('soak_up', { channel: bridge.channel(() => {}) });
    for (let start = 0; churn || start < total; start += wave) {
      const calls = [];
      for (let i = start; i < start + wave && (churn || i < total); i += 1) {
        const how = ['main', 'worker', 'late', 'fail', 'drop'][i % 5];
        // Distinct texts both ways: each answer carries its own strings.
        const token = `${bridge.label}/${i}/${Math.random().toString(36).slice(2)}/${'é'.repeat(i % 13)}`;
        calls.push(bridge.invoke('soak', { i, how, token }).then(check(i, how, token), refused(i, how)));
      }
      await Promise.all(calls);
    }
    await report(!fault && answered === total, fault || `${answered} of ${total} answered`);
  },

  async hung() {
    bridge.onCloseRequested(() => new Promise(() => {}));
    await bridge.invoke('hello');
  },
};

const run = cases[which];
if (run) {
  run().catch((error) => report(false, `case ${which} threw: ${error}`));
} else if (which) {
  report(false, `no case ${which}`);
}
