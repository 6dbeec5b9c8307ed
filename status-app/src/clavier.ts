// Ctrl+F belongs to the page (the web view has no find bar of its own).
// Upper case counts too (Caps Lock); Ctrl+Shift+F and AltGr combinations do not.
export function estCtrlF(e: KeyboardEvent): boolean {
  return e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey && e.key.toLowerCase() === 'f';
}
