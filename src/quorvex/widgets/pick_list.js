// PickList: a drop-down, or a list to choose several options, drawn as ipywidgets draws
// them. A pick is sent as the keys of the options the page shows, never their positions:
// {type: "pick", picked: [keys chosen], dropped: [keys taken out of the choice]}.

function render({ model, el }) {
  const multiple = model.get("multiple");
  el.classList.add("jupyter-widgets", "widget-inline-hbox", multiple ? "widget-select" : "widget-dropdown");
  if (multiple) el.classList.add("widget-select-multiple");
  const id = "quorvex-pick-list-" + Math.random().toString(36).slice(2);
  const label = document.createElement("label");
  label.className = "widget-label";
  label.htmlFor = id;
  const select = document.createElement("select");
  select.id = id;
  select.multiple = multiple;
  el.append(label, select);

  let built = null;  // the entries the options were made from
  let shown = new Set();  // the keys of the options shown as chosen
  const chosenNow = () => new Set([...select.selectedOptions].map((option) => option.dataset.key));

  const describe = () => {
    const text = model.get("description");
    label.textContent = text;
    label.title = text;
    label.style.display = text ? "" : "none";
    label.style.width = model.get("description_width");
    select.title = model.get("tooltip") || "";
    if (multiple) select.size = model.get("rows") || 0;
  };
  const fill = () => {
    const entries = model.get("entries");
    if (entries !== built) {
      built = entries;
      select.replaceChildren(...entries.map(([key, text]) => {
        const option = document.createElement("option");
        option.value = text;  // the text, as ipywidgets' drop-down has it
        option.dataset.key = key;
        option.textContent = text.replace(/ /g, "\u00a0");  // spaces as typed, as ipywidgets shows them
        return option;
      }));
    }
    const chosen = new Set(model.get("chosen"));
    for (const option of select.options) option.selected = chosen.has(option.dataset.key);
    if (!multiple && !select.selectedOptions.length) select.selectedIndex = -1;
    shown = chosenNow();
  };

  select.addEventListener("change", () => {
    const now = chosenNow();
    const picked = [...now].filter((key) => !shown.has(key));
    const dropped = [...shown].filter((key) => !now.has(key));
    shown = now;
    if (picked.length || dropped.length) model.send({ type: "pick", picked, dropped });
  });
  model.on("msg:custom", (content) => {
    if (content && content.do === "focus") select.focus();
  });
  model.on("change:entries", fill);
  model.on("change:chosen", fill);
  for (const name of ["description", "description_width", "tooltip", "rows"]) model.on("change:" + name, describe);
  describe();
  fill();
}

export default { render };
