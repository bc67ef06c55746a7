// A stand-in for the pet page, for the window tests and the cost scenario:
// it registers with pet_init, draws a small cat on a transparent canvas,
// reports ready and, unless paused, walks its window along the bottom of
// the first display with pet_set_frame (one call at a time, once a display
// frame). It redraws only when its animation frame changes: 4 frames a
// second standing, 8 walking; standing, it wakes only for those frames.
//   message "paused"          stop or start walking
//   message "command" "wave"  take the pointer (pet_set_interactive true)
//   message "command" "jump"  let the pointer through again
const bridge = window.__purrlocke;
const canvas = document.getElementById('pet');
const ctx = canvas.getContext('2d');

let walking = false;
let x = 0;
let y = 0;
let w = 96;
let h = 104;
let dir = 1;
let left = 0;
let right = 1920;
let moving = false;
let frame = -1;
let last = performance.now();
const SPEED = 60; // layout pixels per second

function draw(n) {
  canvas.width = w;
  canvas.height = h;
  ctx.clearRect(0, 0, w, h);
  const s = w / 96;
  const bob = n % 2 === 0 ? 0 : 2 * s;
  ctx.save();
  ctx.translate(w / 2, h - 18 * s - bob);
  if (dir < 0) ctx.scale(-1, 1);
  ctx.fillStyle = '#e08a3c';
  ctx.beginPath();
  ctx.ellipse(0, 0, 26 * s, 16 * s, 0, 0, Math.PI * 2); // body
  ctx.fill();
  ctx.beginPath();
  ctx.arc(22 * s, -18 * s, 13 * s, 0, Math.PI * 2); // head
  ctx.fill();
  ctx.beginPath(); // ears
  ctx.moveTo(12 * s, -26 * s);
  ctx.lineTo(15 * s, -40 * s);
  ctx.lineTo(22 * s, -30 * s);
  ctx.moveTo(24 * s, -30 * s);
  ctx.lineTo(31 * s, -40 * s);
  ctx.lineTo(33 * s, -24 * s);
  ctx.fill();
  ctx.strokeStyle = '#e08a3c';
  ctx.lineWidth = 5 * s;
  ctx.beginPath(); // tail
  ctx.moveTo(-24 * s, -4 * s);
  ctx.quadraticCurveTo(-40 * s, -10 * s, -36 * s, -30 * s - bob);
  ctx.stroke();
  ctx.fillStyle = '#222';
  ctx.beginPath();
  ctx.arc(27 * s, -20 * s, 2 * s, 0, Math.PI * 2); // eye
  ctx.fill();
  ctx.restore();
}

function tick(now) {
  const dt = Math.min(0.1, (now - last) / 1000);
  last = now;
  const fps = walking ? 8 : 4;
  const n = Math.floor(now / (1000 / fps));
  if (n !== frame) {
    frame = n;
    draw(n);
  }
  if (walking && !moving) {
    x += dir * SPEED * dt;
    if (x + w > right) { x = right - w; dir = -1; }
    if (x < left) { x = left; dir = 1; }
    moving = true;
    bridge.invoke('pet_set_frame', { x, y })
      .catch((error) => bridge.invoke('pet_log', { level: 'error', message: String(error) }))
      .finally(() => { moving = false; });
  }
  schedule();
}

function schedule() {
  if (walking) {
    requestAnimationFrame(tick);
  } else {
    setTimeout(() => tick(performance.now()), 250 - (performance.now() % 250));
  }
}

function onMessage(message) {
  if (message.type === 'paused') walking = !message.paused;
  if (message.type === 'command' && message.command === 'wave') bridge.invoke('pet_set_interactive', { interactive: true });
  if (message.type === 'command' && message.command === 'jump') bridge.invoke('pet_set_interactive', { interactive: false });
}

async function start() {
  const reply = await bridge.invoke('pet_init', { channel: bridge.channel(onMessage) });
  x = reply.x;
  y = reply.y;
  w = Math.round(192 * reply.instance.scale);
  h = Math.round(208 * reply.instance.scale);
  const d = reply.displays[0];
  if (d) { left = d.wx; right = d.wx + d.ww; }
  walking = !reply.paused;
  draw(0);
  await bridge.invoke('pet_ready');
  schedule();
}

start().catch((error) => bridge.invoke('pet_log', { level: 'error', message: String(error) }));
