// explain's step-through, the state at a step: each frame as a box of its variables, each heap
// block that they reach as a box beside them with the place of its allocation, and an arrow from
// each reference, pointer or owner to what it refers to. A page of one run draws it, and a page
// of two runs once for each.
const heapDrawing = (function () {
  'use strict';
  const svg = 'http://www.w3.org/2000/svg';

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
    box.id = places.prefix + 'heap-' + b;
    box.dataset.block = String(b);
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
    if (block.mark !== null) {
      box.append(made(block));
    }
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

  // Where a block was allocated, as a link that shows its mark in the output, chosen and in
  // view; or why no mark is shown for it, where one was looked for.
  function made(block) {
    if (block.mark < 0) {
      return element('p', 'made how', block.beforeSteps
                                          ? 'made before the first step: no mark ties it here'
                                          : 'no mark of its allocation is found');
    }
    const link = element('button', 'made', 'allocated at ' + block.made);
    link.type = 'button';
    link.dataset.mark = String(block.mark);
    link.addEventListener('click', () => {
      const mark = document.getElementById('mark-' + block.mark);
      if (mark) {
        mark.dispatchEvent(new MouseEvent('click', {bubbles: true}));
        mark.scrollIntoView({block: 'center'});
      }
    });
    return link;
  }

  // The box of the block that holds `address`, among `boxes`, or none.
  function holding(boxes, address, step) {
    const target = parseInt(address, 16);
    return boxes.find((box) => {
      const block = step.heap[Number(box.dataset.block)];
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

  // Draws the frames of a step into `frames`, outermost first, the file's globals above them,
  // and the heap blocks beside them: hidden, the values whose slots `shown.hidden` has, each
  // behind a guess made by `shown.guessFor`; `shown.empty` said where no frame has a variable.
  // Every id made begins with `shown.prefix`, as a page that draws two runs needs. Returns what
  // draws the arrows again, where the page reflows.
  function drawState(frames, step, shown) {
    const {hidden, slots, guessFor, prefix} = shown;
    frames.replaceChildren();
    const places = {at: new Map(), blocks: [], gone: [], parts: new Map(), pointing: [], prefix};
    const stack = element('div', 'stack');
    const ordered = step.frames.map((frame, f) => [frame, f]);
    ordered.sort((a, b) => (a[0].function === '' ? -1 : 0) - (b[0].function === '' ? -1 : 0));
    for (const [frame, f] of ordered) {
      if (frame.function === '' && frame.variables.length === 0) {
        continue; // a program with no globals of its own
      }
      const box = element('div', frame.function === '' ? 'frame globals' : 'frame');
      box.dataset.function = frame.function;
      box.append(element('h3', '', frame.function === '' ? 'globals' : frame.function));
      const table = element('table', 'variables');
      frame.variables.forEach((variable, v) => {
        const row = element('tr', 'variable ' + variable.kind + (variable.hidden ? ' hidden' : ''));
        row.id = prefix + 'var-' + f + '-' + v;
        row.dataset.name = variable.name;
        const name = element('th', '', variable.name);
        if (variable.kind !== 'local') {
          name.append(element('span', 'kind', variable.kind));
        }
        if (variable.hidden) {
          name.append(element('span', 'kind', 'hidden'));
        }
        if (variable.link === 'owns') {
          row.classList.add('owns');
        }
        if (variable.link === 'dangles') {
          row.classList.add('dangles');
          name.append(element('span', 'kind', 'dangles'));
        }
        const value = element('td', 'value');
        if (hidden.has(slots.get(variable))) {
          value.append(guessFor(variable.name, variable.value, variable.elements, row.id));
        } else if (variable.elements.length > 0) {
          const elements = element('table', 'elements');
          variable.elements.forEach((each, e) => {
            const item = element('tr', 'element');
            item.id = prefix + 'var-' + f + '-' + v + '-' + e;
            item.append(element('th', '', each.index), element('td', '', each.value));
            elements.append(item);
            if (each.address) {
              places.at.set(each.address, item);
            }
          });
          value.append(elements);
        } else {
          value.textContent = variable.value;
        }
        if (variable.target) {
          row.dataset.target = variable.target;
          places.pointing.push(row);
        }
        if (variable.address) {
          row.dataset.address = variable.address;
          places.at.set(variable.address, row);
        }
        row.append(name, value);
        table.append(row);
      });
      box.append(table);
      stack.append(box);
    }
    if (stack.children.length === 0) {
      stack.append(element('p', 'how', shown.empty));
    }
    frames.append(stack);
    if (step.heap.length > 0) {
      const heap = element('div', 'heap');
      heap.append(element('h3', 'heap-title', 'the heap'));
      step.heap.forEach((block, b) => heap.append(drawn(block, b, hidden, slots, places, guessFor)));
      frames.append(heap);
    }
    const redraw = () => drawArrows(frames, places, step);
    redraw();
    return redraw;
  }

  // An arrow from each reference or pointer to what it refers to, where it is drawn, in place of
  // those drawn before: one into a released block, dashed.
  function drawArrows(frames, places, step) {
    frames.querySelectorAll('svg.arrows').forEach((old) => old.remove());
    const picture = document.createElementNS(svg, 'svg');
    picture.classList.add('arrows');
    picture.setAttribute('aria-hidden', 'true');
    frames.append(picture);
    const box = frames.getBoundingClientRect();
    picture.setAttribute('width', String(box.width));
    picture.setAttribute('height', String(box.height));
    const head = document.createElementNS(svg, 'marker');
    head.id = places.prefix + 'arrow-head';
    for (const [name, value] of [['viewBox', '0 0 10 10'], ['refX', '9'], ['refY', '5'],
                                 ['markerWidth', '7'], ['markerHeight', '7'],
                                 ['orient', 'auto']]) {
      head.setAttribute(name, value);
    }
    const tip = document.createElementNS(svg, 'path');
    tip.setAttribute('d', 'M0,0 L10,5 L0,10 z');
    head.append(tip);
    const definitions = document.createElementNS(svg, 'defs');
    definitions.append(head);
    picture.append(definitions);
    for (const row of places.pointing) {
      const target = targetOf(row, places, step);
      if (!target || target === row) {
        continue;
      }
      const from = row.querySelector('.value').getBoundingClientRect();
      const to = target.getBoundingClientRect();
      const x1 = from.right - box.left - 4;
      const y1 = from.top + from.height / 2 - box.top;
      const y2 = Math.min(to.top + 12, to.top + to.height / 2) - box.top;
      let path;
      if (to.left > from.right) { // across to the heap, to the box's left side
        const x2 = to.left - box.left + 2;
        const middle = (x1 + x2) / 2;
        path = 'M' + x1 + ',' + y1 + ' C' + middle + ',' + y1 + ' ' + middle + ',' + y2 + ' ' +
               x2 + ',' + y2;
      } else { // round the right, to the row's or the box's right side
        const x2 = to.right - box.left - 2;
        const bend = Math.max(x1, x2) + 28 + Math.abs(y2 - y1) / 8;
        path = 'M' + x1 + ',' + y1 + ' C' + bend + ',' + y1 + ' ' + bend + ',' + y2 + ' ' + x2 +
               ',' + y2;
      }
      // An owner's link to its block, drawn as its own kind; a reference or a pointer, an arrow.
      const arrow = document.createElementNS(svg, 'path');
      arrow.classList.add(row.classList.contains('owns') ? 'owner' : 'arrow');
      if (target.classList.contains('gone')) {
        arrow.classList.add('dangling');
      }
      arrow.setAttribute('d', path);
      arrow.setAttribute('marker-end', 'url(#' + head.id + ')');
      arrow.dataset.from = row.id;
      arrow.dataset.to = target.id;
      picture.append(arrow);
    }
  }

  return {block: drawn, state: drawState, element};
})();
