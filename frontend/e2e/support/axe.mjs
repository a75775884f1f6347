// AxeBuilder with axe-core put into a page once per load. AxeBuilder's own
// analyze() evaluates axe's 1.5 MB source on every call and again in a new
// blank page where it finishes the run, which a pass over a hundred screen
// states pays for a hundred times. This runs axe.run in the page instead, with
// the context and options AxeBuilder built, configured as AxeBuilder configures
// a frame it injects, so the same rules see the same page and the results have
// the same shape. A page with frames is left to AxeBuilder, which runs in each.
import AxeBuilder from "@axe-core/playwright";

export class PageAxe extends AxeBuilder {
  async analyze() {
    // what AxeBuilder's builder methods gathered; a version that keeps them elsewhere must not run with none
    if (!Array.isArray(this.includes) || !Array.isArray(this.excludes) || typeof this.option !== "object" || typeof this.script !== "function")
      throw new Error("@axe-core/playwright keeps its options elsewhere: see e2e/support/axe.mjs");
    const { page } = this;
    if (page.frames().length > 1) return super.analyze();
    // the source goes over only when the page lacks axe: a new page, a reload
    if (!(await page.evaluate(() => typeof window.axe?.run === "function"))) await page.evaluate(this.script());
    const context = { include: [...this.includes], exclude: [...this.excludes] };
    return page.evaluate(({ context, options }) => {
      // as AxeBuilder configures the page it finishes in, each time: another's injection may have left axe unconfigured
      window.axe.configure({ allowedOrigins: ["<same_origin>"], branding: { application: "playwright" } });
      return window.axe.run(context, options);
    }, { context, options: this.option });
  }
}
