// The page half of the native context menu: page modules register bridges
// that offer at most one item each; the desktop shell asks
// `window.__odlTaskMenu.prepare()` before a menu opens and calls `run(token)`
// with the token of the item the user chose.

export interface ContextMenuItem {
  label: string;
  token: string;
  enabled: boolean;
  appendWithoutSelectAll?: boolean;
}

export interface ContextMenuBridge {
  prepare(): ContextMenuItem | null;
  run(token: string): void;
}

export type PreparedMenu = ContextMenuItem & { additional: ContextMenuItem[] };

interface TaskMenuRegistry {
  prepare(): PreparedMenu | null;
  run(token: string): void;
}

declare global {
  interface Window {
    __odlTaskMenu?: TaskMenuRegistry;
  }
}

interface Registration {
  bridge: ContextMenuBridge;
  order: number;
}

// In registration order; `prepare` sorts a copy by order (a stable sort).
const registrations: Registration[] = [];

const registry: TaskMenuRegistry = {
  prepare() {
    const items = [...registrations]
      .sort((a, b) => a.order - b.order)
      .map((registration) => registration.bridge.prepare())
      .filter((item): item is ContextMenuItem => item !== null);
    if (items.length === 0) {
      return null;
    }
    const [first, ...rest] = items;
    return { ...first, additional: rest };
  },
  run(token) {
    for (const { bridge } of [...registrations]) {
      if (bridge.prepare()?.token === token) {
        bridge.run(token);
        return;
      }
    }
  },
};

/** Registers a bridge and publishes the registry; the returned function unregisters it. */
export function registerContextMenuBridge(bridge: ContextMenuBridge, order: number): () => void {
  const registration = { bridge, order };
  registrations.push(registration);
  window.__odlTaskMenu = registry;
  return () => {
    const index = registrations.indexOf(registration);
    if (index >= 0) {
      registrations.splice(index, 1);
    }
    if (registrations.length === 0 && window.__odlTaskMenu === registry) {
      delete window.__odlTaskMenu;
    }
  };
}
