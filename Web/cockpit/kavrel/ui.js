// SPDX-License-Identifier: MIT
// Small pieces of the page's interface: elements built without HTML strings,
// and the confirmation asked before a change that can cut power or reset.

export function element(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes))
        node.setAttribute(name, value);
    node.append(...children);
    return node;
}

// Resolves true when the user confirms the changes (their names in list),
// false on Cancel or Escape. Cancel has the focus first.
export function confirmChange(subject, list) {
    const dialog = document.getElementById("confirm");
    document.getElementById("confirm-subject").textContent = subject;
    document.getElementById("confirm-list").replaceChildren(...list.map(name => element("li", {}, name)));
    return new Promise(resolve => {
        dialog.addEventListener("close", () => resolve(dialog.returnValue === "apply"), { once: true });
        dialog.returnValue = "";
        dialog.showModal();
        document.getElementById("confirm-cancel").focus();
    });
}
