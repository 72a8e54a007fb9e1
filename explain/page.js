// explain's page: a mark chosen shows its source line, a line chosen shows its marks, and with
// Predict on the marks hide until the learner's choices of rows and lines are scored.
(function () {
  'use strict';
  const all = (selector) => Array.from(document.querySelectorAll(selector));
  const marks = all('.mark');
  const lines = all('.line');
  const rows = all('.row');
  const predict = document.getElementById('predict');
  const reveal = document.getElementById('reveal');
  const score = document.getElementById('score');
  const lineAt = (place) => document.getElementById('L' + place.replace(':', '-'));
  const predicting = () => document.body.classList.contains('predicting');

  function clear(...names) {
    for (const name of names) {
      all('.' + name).forEach((element) => element.classList.remove(name));
    }
  }

  function chooseMark(mark) {
    clear('chosen', 'called');
    mark.classList.add('chosen');
    const own = mark.dataset.src && lineAt(mark.dataset.src);
    const caller = mark.dataset.caller && lineAt(mark.dataset.caller);
    if (caller) {
      caller.classList.add('called');
    }
    if (own) {
      own.classList.add('chosen');
      own.scrollIntoView({block: 'nearest'});
    }
  }

  function chooseLine(line) {
    clear('chosen', 'called');
    line.classList.add('chosen');
    const place = line.dataset.src;
    const its = marks.filter((m) => m.dataset.src === place || m.dataset.caller === place);
    its.forEach((mark) => mark.classList.add('chosen'));
    if (its.length > 0) {
      its[0].scrollIntoView({block: 'nearest'});
    }
  }

  // A row is every piece of one line of output.
  function toggleRow(row) {
    const pieces = rows.filter((piece) => piece.dataset.row === row.dataset.row);
    const on = !row.classList.contains('predicted');
    pieces.forEach((piece) => piece.classList.toggle('predicted', on));
  }

  function mark(elements, name) {
    elements.forEach((element) => element.classList.add(name));
  }

  function counted(right, missed, extra) {
    return right + ' right, ' + missed + ' missed, ' + extra + ' extra';
  }

  // Writes are scored by the row of their last byte; allocations by their own line or the line
  // of the call that led to them.
  function scoreWrites() {
    const expected = new Set(marks.filter((m) => m.dataset.row !== undefined)
                                  .map((m) => m.dataset.row));
    // A fold holds the rows of all the writes it stands for, listed or not, as ranges.
    for (const fold of all('.fold[data-rows]')) {
      for (const range of fold.dataset.rows.split(',')) {
        const [first, last] = range.split('-').map(Number);
        for (let row = first; row <= (last === undefined ? first : last); ++row) {
          expected.add(String(row));
        }
      }
    }
    const chosen = new Set(rows.filter((r) => r.classList.contains('predicted'))
                               .map((r) => r.dataset.row));
    const lastPiece = new Map(rows.map((piece) => [piece.dataset.row, piece]));
    let right = 0, missed = 0, extra = 0;
    for (const row of new Set([...expected, ...chosen])) {
      const name = !chosen.has(row) ? 'missed' : expected.has(row) ? 'right' : 'extra';
      mark(lastPiece.has(row) ? [lastPiece.get(row)] : [], name);
      right += name === 'right' ? 1 : 0;
      missed += name === 'missed' ? 1 : 0;
      extra += name === 'extra' ? 1 : 0;
    }
    return 'Rows followed by a write: ' + counted(right, missed, extra) + '.';
  }

  function scoreAllocations() {
    const allocating = marks.filter((m) => m.dataset.kind === 'allocation' && m.dataset.src);
    if (allocating.length === 0) {
      return 'No allocation has a source line here.';
    }
    const chosen = new Set(lines.filter((l) => l.classList.contains('predicted'))
                                .map((l) => l.dataset.src));
    const found = (m) => chosen.has(m.dataset.src) || chosen.has(m.dataset.caller);
    const leading = new Set(allocating.flatMap((m) => [m.dataset.src, m.dataset.caller]));
    const rightLines = [...chosen].filter((place) => leading.has(place));
    const extraLines = [...chosen].filter((place) => !leading.has(place));
    const missedLines = new Set(allocating.filter((m) => !found(m)).map((m) => m.dataset.src));
    mark(rightLines.map(lineAt), 'right');
    mark(extraLines.map(lineAt), 'extra');
    mark([...missedLines].map(lineAt), 'missed');
    return 'Lines that allocate: ' +
           counted(rightLines.length, missedLines.size, extraLines.length) + '.';
  }

  predict.addEventListener('change', () => {
    clear('predicted', 'right', 'missed', 'extra', 'chosen', 'called');
    score.textContent = '';
    document.body.classList.toggle('predicting', predict.checked);
    reveal.disabled = !predict.checked;
  });

  reveal.addEventListener('click', () => {
    clear('right', 'missed', 'extra');
    score.textContent = scoreWrites() + ' ' + scoreAllocations();
    clear('predicted');
    predict.checked = false;
    reveal.disabled = true;
    document.body.classList.remove('predicting');
  });

  function act(element) {
    if (element.classList.contains('mark')) {
      if (!predicting()) {
        chooseMark(element);
      }
    } else if (element.classList.contains('line')) {
      if (predicting()) {
        element.classList.toggle('predicted');
      } else {
        chooseLine(element);
      }
    } else if (element.classList.contains('row') && predicting()) {
      toggleRow(element);
    }
  }

  // One listener for the whole page, however many marks, lines and rows it has.
  const actOn = (target) => target.closest && target.closest('.mark, .line, .row');
  document.addEventListener('click', (event) => {
    const element = actOn(event.target);
    if (element) {
      act(element);
    }
  });
  document.addEventListener('keydown', (event) => {
    const element = actOn(event.target);
    if (element && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      act(element);
    }
  });
})();
