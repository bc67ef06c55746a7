// Placeholder until the card page lands.
const root = document.getElementById('root');
if (root) root.textContent = 'Card';
export {};
