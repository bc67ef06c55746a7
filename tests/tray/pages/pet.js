// A still pet for the menu and hotkey tests: registers, draws an orange
// block, takes the pointer and asks for its menu on a right click.
const bridge = window.__purrlocke;
const canvas = document.getElementById('pet');
const ctx = canvas.getContext('2d');
ctx.fillStyle = '#e08a3c';
ctx.fillRect(8, 8, 80, 88);

window.addEventListener('contextmenu', (event) => {
  event.preventDefault();
  bridge.invoke('pet_context_menu').catch((error) => bridge.invoke('pet_log', { level: 'error', message: String(error) }));
});

async function boot() {
  await bridge.invoke('pet_init', { channel: bridge.channel(() => {}) });
  await bridge.invoke('pet_ready');
  await bridge.invoke('pet_set_interactive', { interactive: true });
}
boot().catch((error) => bridge.invoke('pet_log', { level: 'error', message: String(error) }));
