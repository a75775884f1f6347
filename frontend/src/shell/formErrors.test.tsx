// A form's refusal stands by the field its table names, or above the buttons.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useFormError } from "./formErrors";

const FIELDS = { "이름을 적어주세요.": "name" } as const;

function Form({ refusal }: { refusal: string }) {
  const error = useFormError(FIELDS);
  return (
    <form>
      <input aria-label="name" {...error.field("name")} />
      {error.at("name")}
      <button type="button" onClick={() => error.fail(refusal)}>save</button>
      {error.general()}
    </form>
  );
}

describe("a form's refusal", () => {
  afterEach(() => cleanup());

  it.each([
    ["a row of the table", "이름을 적어주세요.", "name"],
    ["a sentence the table lacks", "디스크가 가득 찼어요.", null],
    // names an object has of its own kind are no rows of the table
    ["a sentence that is an object's own name", "constructor", null],
    ["another such name", "__proto__", null],
  ])("is shown, by its field only where it is %s", (_, refusal, field) => {
    render(<Form refusal={refusal} />);
    fireEvent.click(screen.getByText("save"));
    const said = screen.getByRole("alert");
    expect(said.textContent).toBe(refusal);
    const input = screen.getByLabelText("name");
    expect(input.getAttribute("aria-invalid")).toBe(field ? "true" : null);
    expect(said.previousElementSibling === input).toBe(field !== null);
  });
});
