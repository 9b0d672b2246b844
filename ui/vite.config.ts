import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The desktop shell embeds exactly three files: index.html, one script and one
// stylesheet, all under the content-security policy (no inline script, no
// remote resource). Everything below keeps the build to that shape.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    // The shell serves these three files only: an image or icon that the page
    // imports travels inside the script or stylesheet as a data: URL.
    assetsInlineLimit: () => true,
    cssCodeSplit: false,
    // The preload polyfill would add a second piece of script; one module
    // needs no preloading anyway.
    modulePreload: { polyfill: false },
    sourcemap: false,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  // The development window loads the page from here.
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.ts"],
    restoreMocks: true,
    // A guard against a hang, not a measure: the whole-page tests take a
    // second or two, and several times that on a machine busy with builds.
    testTimeout: 20_000,
  },
});
