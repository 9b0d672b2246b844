import { uiTexts } from "../core/texts";
import { Wordmark } from "./Wordmark";

/** The root of the page inside the application. */
export function App() {
  return (
    <div className="loading">
      <Wordmark />
      <p>{uiTexts.loading}</p>
    </div>
  );
}
