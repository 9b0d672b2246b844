import { ShieldCheck } from "lucide-react";
import { Wordmark } from "../widgets/Wordmark";
import { uiTexts } from "../core/texts";

/** Shown instead of everything else when the page is opened in an ordinary browser. */
export function FallbackPage() {
  return (
    <div className="welcome">
      <div className="welcome-art">
        <Wordmark />
        <div className="orb" aria-hidden="true" />
        <p>{uiTexts.footer}</p>
      </div>
      <div className="welcome-form">
        <ShieldCheck size={30} aria-hidden="true" />
        <h1>{uiTexts.browserTitle}</h1>
        <p>{uiTexts.browserBody}</p>
      </div>
    </div>
  );
}
