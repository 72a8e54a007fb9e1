// explain's step-through, the heap: each block that the step's variables reach drawn as a box
// beside the frames, and where the arrow of a reference, a pointer or an owner ends.
const heapDrawing = (function () {
  'use strict';

  // An element of the page, with its class and its text where they are given; the stepper
  // makes its own with it too.
  function element(name, className, text) {
    const made = document.createElement(name);
    if (className) {
      made.className = className;
    }
    if (text !== undefined) {
      made.textContent = text;
    }
    return made;
  }

  // The `b`th heap block of a step as a box: its type, a buffer's size and capacity with a row
  // for each slot (those past its size empty), a struct's members, or its value, each hidden
  // behind a guess made by `guessFor` where `hidden` has its slot; one released, as gone. What
  // it holds and what it points to are added to `places`.
  function drawn(block, b, hidden, slots, places, guessFor) {
    const box = element('div', block.live ? 'block' : 'block gone');
    box.id = 'heap-' + b;
    box.dataset.address = block.address;
    box.dataset.bytes = String(block.bytes);
    const title = block.slots > 0 && block.live
                      ? block.type + '[' + block.slots + '], size ' + block.size + ', capacity ' +
                            block.slots
                      : block.type + (block.slots > 0 ? '[' + block.slots + ']' : '');
    box.append(element('h3', '', block.live ? title : title + ', released'));
    if (!block.live) {
      box.append(element('p', 'how', 'gone: what points here dangles'));
      places.gone.push(box);
      return box;
    }
    places.blocks.push(box);
    const table = element('table', 'parts');
    const row = (label, text, id, slot) => {
      const item = element('tr', 'part');
      item.id = id;
      item.dataset.name = label;
      const value = element('td', 'value');
      if (slot !== undefined && hidden.has(slot)) {
        value.append(guessFor(label, text, [], id));
      } else {
        value.textContent = text;
      }
      item.append(element('th', '', label), value);
      table.append(item);
      return item;
    };
    block.parts.forEach((part, p) => {
      const item = row(part.label, part.value, box.id + '-' + p, slots.get(part));
      if (part.address) {
        places.parts.set(part.address, item);
      }
      if (part.target) {
        item.dataset.target = part.target;
        places.pointing.push(item);
      }
    });
    // The slots past the size, as many as the elements shown at most.
    for (let slot = block.size; slot < Math.min(block.slots, block.size + 50); ++slot) {
      row('[' + slot + ']', '', box.id + '-' + slot).classList.add('empty');
    }
    if (block.parts.length === 0 && block.slots === 0) {
      row('', block.value, box.id + '-value', slots.get(block));
    }
    box.append(table);
    return box;
  }

  // The box of the block that holds `address`, among `boxes`, or none.
  function holding(boxes, address, step) {
    const target = parseInt(address, 16);
    return boxes.find((box) => {
      const block = step.heap[Number(box.id.slice(5))];
      const from = parseInt(block.address, 16);
      return from <= target && target < from + Math.max(block.bytes, 1);
    });
  }

  // Where the arrow of `row` ends: a pointer that dangles at the released block it points into;
  // any other at the block that begins where it points, else the variable or element there,
  // else the part or the block that holds that address.
  function targetOf(row, places, step) {
    const address = row.dataset.target;
    if (row.classList.contains('dangles')) {
      return holding(places.gone, address, step);
    }
    const begins = places.blocks.find((box) => box.dataset.address === address);
    return begins || places.at.get(address) || places.parts.get(address) ||
           holding(places.blocks, address, step) || holding(places.gone, address, step);
  }

  return {block: drawn, target: targetOf, element};
})();
