import type { ReactNode } from "react";

export interface IconButtonProps {
  /** Both the tooltip and the accessible name. */
  title: string;
  onClick: () => void;
  active?: boolean;
  disabled?: boolean;
  children: ReactNode;
}

/** A small square button that shows only an icon. */
export function IconButton({ title, onClick, active = false, disabled, children }: IconButtonProps) {
  return (
    <button
      type="button"
      className={active ? "icon-button active" : "icon-button"}
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}
