import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { afterEach, expect, it } from "vitest";
import { FallbackPage } from "./FallbackPage";

let cleanup: () => void = () => undefined;
afterEach(() => cleanup());

it("shows the wordmark, the orb and the footer beside the shield, title and body", () => {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  flushSync(() => root.render(<FallbackPage />));
  cleanup = () => {
    root.unmount();
    container.remove();
  };

  const page = container.firstElementChild as HTMLElement;
  expect(page.className).toBe("welcome");
  expect([...page.children].map((child) => child.className)).toEqual(["welcome-art", "welcome-form"]);

  const [art, form] = [...page.children];
  expect([...art.children].map((child) => child.tagName.toLowerCase() + "." + child.className)).toEqual([
    "div.wordmark",
    "div.orb",
    "p.",
  ]);
  const wordmark = art.children[0];
  expect(wordmark.textContent).toBe("odl.");
  expect(wordmark.firstElementChild?.textContent).toBe(".");
  expect(art.children[1].childNodes).toHaveLength(0);
  expect(art.children[2].textContent).toBe("Немного тишины. Немного ясности.");

  const icon = form.children[0];
  expect(icon.tagName.toLowerCase()).toBe("svg");
  expect(icon.getAttribute("class")).toContain("lucide-shield-check");
  expect(icon.getAttribute("width")).toBe("30");
  expect(icon.getAttribute("height")).toBe("30");
  expect(form.children[1].tagName).toBe("H1");
  expect(form.children[1].textContent).toBe("Ваш дневник живёт в приложении");
  expect(form.children[2].tagName).toBe("P");
  expect(form.children[2].textContent).toBe("Для защищённого хранения откройте odl на компьютере.");
  expect(form.children).toHaveLength(3);
});
