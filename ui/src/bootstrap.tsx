// Start of the page: the theme first, then the first render, then the request
// that shows the hidden native window, so the window never shows a frame in
// the wrong theme.
import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { inApp } from "./core/bridge";
import { FallbackPage } from "./screens/FallbackPage";
import { sendRequest } from "./core/request";
import type { Preferences } from "./core/records";
import { loadAppearance } from "./settings/appearance";
import { App } from "./shell/App";

function PageRoot() {
  return inApp ? <App /> : <FallbackPage />;
}

/**
 * Calls `ready` once the first frame has been drawn: two nested animation
 * frames. A document that is hidden (a window not yet shown) may run no
 * animation frames at all, so there a macrotask after the render stands in.
 */
function afterFirstFrame(ready: () => void): void {
  if (document.hidden) {
    window.setTimeout(ready, 0);
    return;
  }
  window.requestAnimationFrame(() => window.requestAnimationFrame(ready));
}

/**
 * Renders the page into `container` once the theme is applied: by
 * `appearance` when the caller has already asked for it, otherwise asked here.
 */
export async function bootstrap(
  container: HTMLElement,
  appearance: Promise<Preferences> = loadAppearance(),
): Promise<Root> {
  await appearance;
  const root = createRoot(container);
  // The first render is committed before the frames are counted.
  flushSync(() => {
    root.render(
      <StrictMode>
        <PageRoot />
      </StrictMode>,
    );
  });
  if (inApp) {
    afterFirstFrame(() => {
      // The window stays hidden if this fails; there is nothing to show it in.
      sendRequest("appearanceReady").catch(() => undefined);
    });
  }
  return root;
}
