// Placeholder until the pet page lands.
const root = document.getElementById('root');
if (root) root.textContent = 'Pet';
export {};
