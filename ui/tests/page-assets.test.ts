// @vitest-environment node
// Builds the page into a scratch folder and checks the three files that the
// desktop shell embeds: index.html of the exact shape below, one script and
// one stylesheet, nothing inline and nothing else.
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative, resolve } from "node:path";
import { JSDOM } from "jsdom";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const pageDir = resolve(import.meta.dirname, "..");
let outDir: string;
let html: string;

function filesUnder(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [relative(outDir, path)];
  });
}

/** The built files by kind; each kind must occur exactly once. */
function builtFiles(): { html: string; script: string; stylesheet: string } {
  const files = filesUnder(outDir);
  const only = (pattern: RegExp) => {
    const found = files.filter((file) => pattern.test(file));
    expect(found, String(pattern)).toHaveLength(1);
    return found[0];
  };
  return {
    html: only(/^index\.html$/),
    script: only(/^assets\/index-[\w-]+\.js$/),
    stylesheet: only(/^assets\/index-[\w-]+\.css$/),
  };
}

function attributes(element: Element): Record<string, string> {
  return Object.fromEntries([...element.attributes].map((a) => [a.name, a.value]));
}

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), "odl-page-"));
  // The test runner sets NODE_ENV to "test"; build what the shell would embed.
  const runnerMode = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({
      root: pageDir,
      configFile: join(pageDir, "vite.config.ts"),
      mode: "production",
      logLevel: "silent",
      build: { outDir, emptyOutDir: true },
    });
  } finally {
    if (runnerMode === undefined) delete process.env.NODE_ENV;
    else process.env.NODE_ENV = runnerMode;
  }
  html = readFileSync(join(outDir, "index.html"), "utf8");
}, 120_000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

describe("the built page", () => {
  it("is index.html with one hashed script and one hashed stylesheet under assets/", () => {
    const { html: page, script, stylesheet } = builtFiles();
    expect(filesUnder(outDir).sort()).toEqual([page, script, stylesheet].sort());
  });

  it("has the head in the fixed order, an empty root and nothing inline", () => {
    expect(html.trimStart().startsWith("<!doctype html>")).toBe(true);
    const { document } = new JSDOM(html).window;
    expect(document.doctype?.name).toBe("html");
    expect(attributes(document.documentElement)).toEqual({ lang: "ru" });

    const head = [...document.head.children].map((element) => [
      element.tagName.toLowerCase(),
      attributes(element),
    ]);
    const { script, stylesheet } = builtFiles();
    expect(head).toEqual([
      ["meta", { charset: "UTF-8" }],
      ["meta", { name: "viewport", content: "width=device-width,initial-scale=1.0" }],
      ["meta", { name: "theme-color", content: "#17171d" }],
      ["title", {}],
      ["script", { type: "module", crossorigin: "", src: `/${script}` }],
      ["link", { rel: "stylesheet", crossorigin: "", href: `/${stylesheet}` }],
    ]);
    expect(document.title).toBe("odl. — личный дневник");
    expect(document.querySelector("script")?.textContent).toBe("");

    expect(document.body.children).toHaveLength(1);
    const root = document.body.firstElementChild as Element;
    expect(root.tagName).toBe("DIV");
    expect(attributes(root)).toEqual({ id: "root" });
    expect(root.childNodes).toHaveLength(0);
    expect(document.querySelectorAll("style, [style], script:not([src])")).toHaveLength(0);
    expect(document.body.textContent?.trim()).toBe("");
  });
});
