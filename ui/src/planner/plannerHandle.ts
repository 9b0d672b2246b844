/** What the planner view offers the shell: its shortcuts and its flush before a lock. */
export interface PlannerHandle {
  create(): void;
  focusSearch(): void;
  flush(): Promise<void>;
}
