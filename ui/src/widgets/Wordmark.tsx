/** The wordmark "odl." shown on every screen; the dot has an element of its own. */
export function Wordmark() {
  return (
    <div className="wordmark">
      odl<span>.</span>
    </div>
  );
}
