// A screen whose code comes when it is first shown: the first screen of a
// phone on a slow link waits for none of the others. Code that does not come
// is said (a newer version, or a retry) and the place stays empty.
import { lazy, type ComponentType } from "react";
import { fileNotLoaded } from "./newerVersion";

const nothing = () => null;

/** `load` gives the module, `pick` the component in it. */
export function lazyPart<M, P extends object>(load: () => Promise<M>, pick: (module: M) => ComponentType<P>) {
  return lazy(() =>
    load().then(
      (module) => ({ default: pick(module) }),
      () => {
        void fileNotLoaded();
        return { default: nothing as ComponentType<P> };
      },
    ),
  );
}
