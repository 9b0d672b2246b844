// What the shell reads and changes in the document outside React's tree.

export function setLocking(locking: boolean): void {
  if (locking) {
    document.documentElement.setAttribute("data-locking", "true");
  } else {
    document.documentElement.removeAttribute("data-locking");
  }
}

export function dialogOpen(): boolean {
  return document.querySelector("dialog[open]") !== null;
}

/** Focuses the diary's search field once the current render has finished. */
export function focusSearchSoon(): void {
  setTimeout(() => document.getElementById("search")?.focus(), 0);
}
