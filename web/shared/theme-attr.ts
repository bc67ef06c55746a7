/** Follows a theme value: `light` and `dark` pin the palette; anything else follows the system. */
export function applyThemeAttribute(theme: unknown, root: HTMLElement = document.documentElement): void {
  if (theme === 'light' || theme === 'dark') root.setAttribute('data-theme', theme);
  else root.removeAttribute('data-theme');
}
