// Placeholder until the manager page lands.
const root = document.getElementById('root');
if (root) root.textContent = 'Purrlocke';
export {};
