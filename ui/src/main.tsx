// The theme's request goes out before any other module of the page runs.
import { appearanceLoaded } from "./startup/appearanceFirst";
import "./styles.css";
import { bootstrap } from "./bootstrap";

const container = document.getElementById("root");
if (container !== null) {
  void bootstrap(container, appearanceLoaded);
}
