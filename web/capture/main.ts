// Placeholder until the capture page lands.
const root = document.getElementById('root');
if (root) root.textContent = 'Purrlocke Capture';
export {};
