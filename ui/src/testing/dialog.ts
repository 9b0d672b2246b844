// jsdom has the dialog element but not its modal methods; these stand-ins
// keep the `open` attribute as the browser does and, like it, move the focus
// to the first focusable element inside (no element carries `autofocus`:
// React focuses such fields itself and leaves the attribute out).
export function installDialogMethods(): void {
  const proto = HTMLDialogElement.prototype as HTMLDialogElement & { __odlTestDialog?: boolean };
  if (proto.__odlTestDialog) {
    return;
  }
  proto.__odlTestDialog = true;
  proto.showModal = function showModal(this: HTMLDialogElement) {
    this.setAttribute("open", "");
    this.querySelector<HTMLElement>("button, input, select, textarea, [tabindex]")?.focus();
  };
  proto.show = proto.showModal;
  proto.close = function close(this: HTMLDialogElement) {
    this.removeAttribute("open");
  };
}
