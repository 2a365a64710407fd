// The filters of the page: the pairs of the results ticked, and of the
// family chosen (then only that family's differences); the number shown.
// The filters are kept in the address's fragment, so that a filtered view
// can be linked to: #family=datum&results=different,added.
(function () {
  "use strict";
  var family = document.getElementById("family-filter");
  var results = document.querySelectorAll("input[data-result-filter]");
  var pairs = document.querySelectorAll("section.pair");
  var shown = document.getElementById("shown-pairs");
  function fromFragment() {
    var fields = {};
    location.hash.replace(/^#/, "").split("&").forEach(function (field) {
      var at = field.indexOf("=");
      if (at > 0) {
        fields[field.slice(0, at)] = decodeURIComponent(field.slice(at + 1));
      }
    });
    if (typeof fields.family === "string") {
      var known = Array.prototype.some.call(family.options, function (option) {
        return option.value === fields.family;
      });
      family.value = known ? fields.family : "";
    }
    if (typeof fields.results === "string") {
      var wanted = fields.results.split(",");
      results.forEach(function (box) {
        box.checked = wanted.indexOf(box.getAttribute("data-result-filter")) >= 0;
      });
    }
  }
  function toFragment() {
    var ticked = [];
    results.forEach(function (box) {
      if (box.checked) {
        ticked.push(box.getAttribute("data-result-filter"));
      }
    });
    var fragment = "#family=" + encodeURIComponent(family.value) + "&results=" + ticked.join(",");
    try {
      history.replaceState(null, "", fragment);
    } catch (e) {
      // A page opened where its address cannot change keeps its filters.
    }
  }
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
  function changed() {
    apply();
    toFragment();
  }
  family.addEventListener("change", changed);
  results.forEach(function (box) {
    box.addEventListener("change", changed);
  });
  window.addEventListener("hashchange", function () {
    fromFragment();
    apply();
  });
  fromFragment();
  apply();
})();
