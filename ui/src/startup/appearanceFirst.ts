// Imported first by the page's entry: asks the back end for the stored theme
// while the rest of the script (React, the screens) is still being
// evaluated, so its answer is usually back by the time the first render
// waits for it.
import { loadAppearance } from "../settings/appearance";

export const appearanceLoaded = loadAppearance();
