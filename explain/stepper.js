// explain's step-through: the slider and the arrow keys move a step; the line that runs next is
// highlighted in the source, each live frame drawn as a box with its variables, a reference or a
// pointer as an arrow to what it refers to, a container as a small table, the heap blocks that
// they reach beside them, and the output and marks up to the step. With Predict each step on,
// the values that a step changes hide until the learner has guessed them and revealed them.
(function () {
  'use strict';
  const steps = JSON.parse(document.getElementById('steps').textContent);
  const all = (selector) => Array.from(document.querySelectorAll(selector));
  const slider = document.getElementById('step');
  const back = document.getElementById('step-back');
  const on = document.getElementById('step-on');
  const count = document.getElementById('step-count');
  const predict = document.getElementById('step-predict');
  const reveal = document.getElementById('step-reveal');
  const score = document.getElementById('step-score');
  const total = document.getElementById('step-total');
  const lineShown = document.getElementById('step-line');
  const did = document.getElementById('step-did');
  const frames = document.getElementById('frames');
  const source = document.querySelector('.source');

  const element = heapDrawing.element;

  // Each value of a step by its variable's frame, name and place among those of its name, from
  // the outermost, or by its heap block and its part, to tell what a step changed: a block that
  // begins or ends moves no other variable.
  function valuesOf(step) {
    const values = new Map();
    step.frames.forEach((frame, f) => {
      // A frame lists its innermost variable of a name first, those it hides after it.
      const left = new Map();
      frame.variables.forEach((variable) => left.set(variable.name, (left.get(variable.name) || 0) + 1));
      for (const variable of frame.variables) {
        const nth = left.get(variable.name) - 1;
        left.set(variable.name, nth);
        const owner = frame.function === '' ? 'globals' : f + ':' + frame.function;
        values.set(owner + '/' + variable.name + '#' + nth, variable);
      }
    });
    for (const block of step.heap) {
      if (block.live) {
        block.parts.forEach((part) => values.set('heap/' + block.address + '/' + part.label, part));
        if (block.parts.length === 0) {
          values.set('heap/' + block.address, block);
        }
      }
    }
    return values;
  }

  // A field for a guess, whose answer is the value as the step shows it.
  function guessFor(label, answer, elements, row) {
    const guess = element('input', 'guess');
    guess.dataset.answer = answer;
    guess.dataset.row = row;
    if (elements.length > 0) {
      guess.dataset.elements = elements.map((each) => each.value).join(',');
    }
    guess.setAttribute('aria-label', 'your guess of ' + label);
    guess.placeholder = '?';
    return guess;
  }

  // Right where it is the value, blanks aside; a container's by its elements too ("10, 20" or
  // "{10, 20}"); a value that nothing has set by "indeterminate" or "?".
  function rightGuess(guess) {
    const bare = (text) => text.replace(/\s+/g, '');
    const said = bare(guess.value);
    const answer = guess.dataset.answer;
    if (said === bare(answer)) {
      return true;
    }
    if (answer === 'indeterminate') {
      return said.toLowerCase() === 'indeterminate' || said === '?';
    }
    const elements = guess.dataset.elements;
    return elements !== undefined && said !== '' &&
           (said === bare(elements) || said === '{' + bare(elements) + '}');
  }

  // Draws the frames of a step, outermost first, the file's globals above them, and the heap
  // blocks beside them; hidden, the values to be guessed.
  function drawFrames(step, hidden) {
    const slots = new Map(Array.from(valuesOf(step), ([slot, value]) => [value, slot]));
    const empty = step === end ? 'The run has ended: no frame is left.'
                               : 'No variable of the program\'s own yet.';
    redrawArrows = heapDrawing.state(frames, step, {hidden, slots, guessFor, prefix: '', empty});
  }

  function showDid(step) {
    did.replaceChildren();
    if (!step || step.did.length === 0) {
      return;
    }
    did.append(element('p', 'did-where', 'Step ' + (steps.indexOf(step) + 1) + ', ' + step.where +
                                         ', did:'));
    const list = element('ul');
    step.did.forEach((text) => list.append(element('li', '', text)));
    did.append(list);
  }

  let current = -1;
  let guessing = false;
  let redrawArrows = null; // the arrows of the frames shown, drawn again where the page reflows
  const scored = {right: 0, asked: 0, steps: 0}; // the guesses revealed so far, on every step

  // After the last step, the end of the run: all its output and marks, and no frame.
  const end = {where: 'the end of the run', text: '', place: '', at: Infinity, frames: [],
               heap: []};

  // The rows and the marks later than a step, hidden: they come in the order of their bytes
  // and of their steps, so that only those between the step shown before and this one change.
  const rows = all('.transcript .row');
  const rowEnds = rows.map((row) => Number(row.dataset.end));
  const marks = all('.transcript > .mark, .transcript > .fold, .chunk > .mark, .chunk > .fold');
  const markSteps = marks.map((mark) => Number(mark.dataset.steps));
  const firstAbove = (list, limit) => {
    let low = 0;
    let high = list.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (list[middle] > limit) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  };
  const laterFrom = {rows: rows.length, marks: marks.length}; // all shown at first
  const ordered = {rows: rowEnds.every((end, i) => i === 0 || rowEnds[i - 1] <= end),
                   marks: markSteps.every((count, i) => i === 0 || markSteps[i - 1] <= count)};
  function hideLater(kind, elements, keys, limit) {
    if (!ordered[kind]) {
      elements.forEach((each, i) => each.classList.toggle('later', keys[i] > limit));
      return;
    }
    const from = firstAbove(keys, limit);
    const before = laterFrom[kind];
    for (let i = Math.min(before, from); i < Math.max(before, from); ++i) {
      elements[i].classList.toggle('later', i >= from);
    }
    laterFrom[kind] = from;
  }

  // The source line scrolled into the middle of the source's own view, where it is out of it;
  // the page itself scrolls only where the source is out of the window.
  function bringIntoView(line) {
    const view = source.getBoundingClientRect();
    const at = line.getBoundingClientRect();
    if (at.top < view.top || at.bottom > view.bottom) {
      source.scrollTop += at.top - view.top - (view.height - at.height) / 2;
    }
    const now = line.getBoundingClientRect();
    if (now.top < 0 || now.bottom > window.innerHeight) {
      window.scrollBy(0, now.top - (window.innerHeight - now.height) / 2);
    }
  }

  // Shows step `s`: its line, the frames before it runs, the output written before it and the
  // marks that came before it; what the step before it did, unless it is to be guessed.
  function show(s, guessed) {
    current = Math.max(0, Math.min(steps.length, s));
    const step = current < steps.length ? steps[current] : end;
    slider.value = String(current);
    count.textContent = current < steps.length ? 'step ' + (current + 1) + ' of ' + steps.length
                                               : 'after the last of ' + steps.length + ' steps';
    lineShown.replaceChildren(element('span', 'where', step.where),
                              document.createTextNode(step.text ? ': ' : ''),
                              element('code', '', step.text));
    all('.line.current').forEach((line) => line.classList.remove('current'));
    const line = step.place && document.getElementById('L' + step.place.replace(':', '-'));
    if (line) {
      line.classList.add('current');
      bringIntoView(line);
    }
    hideLater('rows', rows, rowEnds, step.at);
    hideLater('marks', marks, markSteps, current);
    // Guessed: the values that differ from the step before are hidden, and what it did too.
    const hidden = new Set();
    if (guessed && current > 0) {
      const before = valuesOf(steps[current - 1]);
      for (const [slot, value] of valuesOf(step)) {
        const was = before.get(slot);
        if (!was || was.value !== value.value) {
          hidden.add(slot);
        }
      }
    }
    guessing = hidden.size > 0;
    reveal.disabled = !guessing;
    score.textContent = guessed && !guessing ? 'Nothing to guess: this step changed no value.' : '';
    drawFrames(step, hidden);
    showDid(guessing ? null : steps[current - 1]);
  }

  function move(by) {
    show(current + by, predict.checked && by === 1);
  }

  reveal.addEventListener('click', () => {
    const guesses = all('#frames .guess').map((guess) => [guess.dataset.row, rightGuess(guess)]);
    show(current, false);
    const right = guesses.filter(([, good]) => good).length;
    score.textContent = right + ' of ' + guesses.length + ' right';
    scored.right += right;
    scored.asked += guesses.length;
    scored.steps += 1;
    total.textContent = 'in all, ' + scored.right + ' of ' + scored.asked + ' right over ' +
                        scored.steps + (scored.steps === 1 ? ' step' : ' steps');
    for (const [row, good] of guesses) {
      document.getElementById(row).classList.add(good ? 'right' : 'missed');
    }
  });
  slider.addEventListener('input', () => show(Number(slider.value), false));
  back.addEventListener('click', () => move(-1));
  on.addEventListener('click', () => move(1));
  predict.addEventListener('change', () => show(current, false));
  document.addEventListener('keydown', (event) => {
    const typing = event.target.closest && event.target.closest('input.guess');
    if (typing || event.target === slider) {
      return; // a guess takes the keys, and the slider moves by them itself
    }
    if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      event.preventDefault();
      move(event.key === 'ArrowRight' ? 1 : -1);
    }
  });
  // A window of another width moves the rows: the arrows follow, and a guess being typed stays.
  window.addEventListener('resize', () => redrawArrows && redrawArrows());
  // A page opened at #step-N shows step N, as a slide of one step does, and a link to #step-N
  // within the page moves there.
  const asked = () => {
    const number = /^#step-(\d+)$/.exec(window.location.hash);
    return number ? Number(number[1]) - 1 : 0;
  };
  window.addEventListener('hashchange', () => show(asked(), false));
  show(asked(), false);
})();
