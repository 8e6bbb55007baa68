// Shared by the page watchers' scripts (see page_watchers.py), which follow it in one module.
// Finds the element `selector` around `el` once the element is in the page (a widget's
// element is placed there after it renders), then calls `found(scope)`.
function withScope(el, selector, found) {
  const attach = (tries) => {
    const scope = el.isConnected && el.closest(selector);
    if (scope) found(scope);
    else if (tries > 0) setTimeout(() => attach(tries - 1), 100);
  };
  attach(50);
}
