// Link addresses: the page accepts http and https addresses with a host and
// mailto addresses, each in the URL standard's serialisation, and opens them
// through the back end.
import { inApp } from "../core/bridge";
import { sendRequest } from "../core/request";
import { editorTexts } from "../core/texts";

/** The longest address accepted, in UTF-16 code units. */
export const maxLinkLength = 8192;

export type LinkCheck = { ok: true; href: string } | { ok: false; error: string };

const edgeWhiteSpace = /^\p{White_Space}+|\p{White_Space}+$/gu;
const controlCharacter = /[\u0000-\u001f\u007f]/;
// What the back end refuses anywhere in a stored link target.
const storedControlCharacter = /[\u0000-\u001f\u007f-\u009f]/;
const storedPrefixes = ["https://", "http://", "mailto:"];

/** True when the back end stores this link target (exact lower-case prefix, no control characters). */
export function isStorableLink(href: unknown): href is string {
  return (
    typeof href === "string" &&
    storedPrefixes.some((prefix) => href.startsWith(prefix)) &&
    !storedControlCharacter.test(href)
  );
}

/**
 * Checks an address typed or pasted by the user and gives its normalised form:
 * trimmed, parsed as an absolute URL, and serialised again.
 */
export function validateLink(text: string): LinkCheck {
  const trimmed = text.replace(edgeWhiteSpace, "");
  if (controlCharacter.test(trimmed) || trimmed.length > maxLinkLength) {
    return { ok: false, error: editorTexts.badLink };
  }
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    // The engine's own parser message is English and says nothing more.
    return { ok: false, error: editorTexts.badLink };
  }
  const web = (url.protocol === "http:" || url.protocol === "https:") && url.host !== "";
  const mail = url.protocol === "mailto:" && url.pathname !== "";
  if (!web && !mail) {
    return { ok: false, error: editorTexts.wrongScheme };
  }
  const href = url.href;
  // The serialisation percent-encodes what the back end would refuse; keep
  // the two rules from ever disagreeing about a link the page made.
  if (!isStorableLink(href)) {
    return { ok: false, error: editorTexts.badLink };
  }
  return { ok: true, href };
}

/**
 * The target a stored link mark should carry: the target itself when the back
 * end accepts it, else its normalised form, else null (the mark must go).
 */
export function storableLinkTarget(href: unknown): string | null {
  if (isStorableLink(href)) {
    return href;
  }
  if (typeof href !== "string") {
    return null;
  }
  const check = validateLink(href);
  return check.ok ? check.href : null;
}

/** Validates the address and opens it: through the back end in the application, else in a new window. */
export async function openExternalLink(text: string): Promise<void> {
  const check = validateLink(text);
  if (!check.ok) {
    throw new Error(check.error);
  }
  if (inApp) {
    await sendRequest("openLink", { url: check.href });
    return;
  }
  window.open(check.href, "_blank", "noopener,noreferrer");
}
