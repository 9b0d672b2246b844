import { afterEach, describe, expect, it, vi } from "vitest";
import { installShell, removeShell } from "../testing/fakeShell";
import { isStorableLink, storableLinkTarget, validateLink } from "./links";

const bad = "Некорректный адрес ссылки";
const scheme = "Используйте ссылку https://, http:// или mailto:";

describe("validateLink", () => {
  it.each([
    ["https://example.com", "https://example.com/"],
    ["  https://example.com/a b \u00a0", "https://example.com/a%20b"],
    ["\u2003http://Example.COM/Path?q=1#f\n", "http://example.com/Path?q=1#f"],
    ["HTTPS://EXAMPLE.COM", "https://example.com/"],
    ["https://пример.рф/путь", "https://xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C"],
    ["mailto:someone@example.com", "mailto:someone@example.com"],
    ["MAILTO:Someone@Example.com", "mailto:Someone@Example.com"],
    ["https://example.com/a\u0085b", "https://example.com/a%C2%85b"],
  ])("accepts %j as %j", (text, href) => {
    expect(validateLink(text)).toEqual({ ok: true, href });
  });

  it.each([
    ["", bad],
    ["   ", bad],
    ["example.com", bad],
    ["/relative/path", bad],
    ["https://", bad],
    ["https://exa mple.com", bad],
    ["https://example.com/\u0007", bad],
    ["https://example.com/a\tb", bad],
    ["https://example.com/\u007f", bad],
    ["mailto:", scheme],
    ["ftp://example.com", scheme],
    ["tel:+123", scheme],
    ["javascript:alert(1)", scheme],
    ["file:///etc/passwd", scheme],
    ["data:text/html,hi", scheme],
  ])("refuses %j with %j", (text, error) => {
    expect(validateLink(text)).toEqual({ ok: false, error });
  });

  it("accepts 8,192 characters and refuses 8,193", () => {
    const base = "https://example.com/";
    const longest = base + "a".repeat(8192 - base.length);
    expect(validateLink(longest).ok).toBe(true);
    expect(validateLink(longest + "a")).toEqual({ ok: false, error: bad });
    // Blanks around the address do not count.
    expect(validateLink(` ${longest} `).ok).toBe(true);
  });
});

describe("stored link targets", () => {
  it("follows the back end's rule: exact lower-case prefix, no control characters", () => {
    expect(isStorableLink("https://a b")).toBe(true);
    expect(isStorableLink("mailto:x")).toBe(true);
    expect(isStorableLink("HTTPS://a")).toBe(false);
    expect(isStorableLink("ftp://a")).toBe(false);
    expect(isStorableLink("https://a\u0085")).toBe(false);
    expect(isStorableLink("")).toBe(false);
    expect(isStorableLink(null)).toBe(false);
  });

  it("keeps accepted targets, normalises refused ones and drops the rest", () => {
    expect(storableLinkTarget("https://example.com")).toBe("https://example.com");
    expect(storableLinkTarget("HTTP://EXAMPLE.COM")).toBe("http://example.com/");
    expect(storableLinkTarget(" https://example.com/x")).toBe("https://example.com/x");
    expect(storableLinkTarget("ftp://example.com")).toBeNull();
    expect(storableLinkTarget("tel:123")).toBeNull();
    expect(storableLinkTarget("relative")).toBeNull();
    expect(storableLinkTarget(undefined)).toBeNull();
  });
});

describe("openExternalLink", () => {
  afterEach(() => {
    removeShell();
    vi.resetModules();
  });

  it("opens the normalised address through the back end", async () => {
    const shell = installShell(() => true);
    vi.resetModules();
    const { openExternalLink } = await import("./links");
    await openExternalLink("  HTTPS://Example.com ");
    expect(shell.requests()).toEqual([{ type: "openLink", url: "https://example.com/" }]);
  });

  it("refuses a bad address before anything is sent", async () => {
    const shell = installShell(() => true);
    vi.resetModules();
    const { openExternalLink } = await import("./links");
    await expect(openExternalLink("ftp://example.com")).rejects.toThrow(scheme);
    expect(shell.requests()).toEqual([]);
  });

  it("passes the back end's refusal on unchanged", async () => {
    installShell(() => {
      throw "Не удалось открыть ссылку";
    });
    vi.resetModules();
    const { openExternalLink } = await import("./links");
    await expect(openExternalLink("https://example.com")).rejects.toBe("Не удалось открыть ссылку");
  });

  it("opens a new browser window outside the application", async () => {
    vi.resetModules();
    const { openExternalLink } = await import("./links");
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openExternalLink("https://example.com/a");
    expect(open).toHaveBeenCalledWith("https://example.com/a", "_blank", "noopener,noreferrer");
  });
});
