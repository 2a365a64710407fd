// The filters of the page: the pairs of the results ticked, and of the
// family chosen (then only that family's differences); the number shown.
(function () {
  "use strict";
  var family = document.getElementById("family-filter");
  var results = document.querySelectorAll("input[data-result-filter]");
  var pairs = document.querySelectorAll("section.pair");
  var shown = document.getElementById("shown-pairs");
  function apply() {
    var wanted = {};
    results.forEach(function (box) {
      wanted[box.getAttribute("data-result-filter")] = box.checked;
    });
    var chosen = family.value;
    var count = 0;
    pairs.forEach(function (pair) {
      var families = pair.getAttribute("data-families").split(" ");
      var visible = wanted[pair.getAttribute("data-result")] === true &&
        (chosen === "" || families.indexOf(chosen) >= 0);
      pair.hidden = !visible;
      if (visible) {
        count += 1;
      }
      pair.querySelectorAll("tr[data-family]").forEach(function (row) {
        row.hidden = chosen !== "" && row.getAttribute("data-family") !== chosen;
      });
    });
    shown.textContent = String(count);
  }
  family.addEventListener("change", apply);
  results.forEach(function (box) {
    box.addEventListener("change", apply);
  });
  apply();
})();
