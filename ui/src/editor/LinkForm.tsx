// The link form of the toolbar: an address for the link at the cursor or the
// selected text.
import { useEffect, useRef, type FormEvent } from "react";
import { uiTexts } from "../core/texts";

export interface LinkFormProps {
  text: string;
  onText: (text: string) => void;
  onSubmit: () => void;
  onClose: () => void;
}

export function LinkForm({ text, onText, onSubmit, onClose }: LinkFormProps) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
  }, []);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <form className="link-menu glass" onSubmit={submit}>
      <input
        ref={input}
        aria-label={uiTexts.link}
        placeholder={uiTexts.linkPlaceholder}
        value={text}
        onChange={(event) => onText(event.target.value)}
      />
      <button type="submit">{uiTexts.apply}</button>
      <button type="button" onClick={onClose}>
        ×
      </button>
    </form>
  );
}
