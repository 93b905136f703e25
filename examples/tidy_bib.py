"""Tidies a small bibliography: generated keys, duplicates merged, entries sorted."""

from tessel_core import TidyOptions, tidy_bibtex

SOURCE = """\
@Article{x1, author = {Knuth, Donald E.}, title = {The Art of Computer Programming},
  year = 1997, doi = {10.1000/taocp}}
@book{x2, Author = {Knuth, Donald E.}, Title = {The Art of Computer Programming}, Year = 1997,
  DOI = {https://doi.org/10.1000/TAOCP}, publisher = {Addison-Wesley}}
@misc{lamport, author = {Lamport, Leslie}, title = {Time, Clocks, and the Ordering of Events},
  year = 1978, month = jul}
"""

options = TidyOptions(generate_keys=True, duplicates=["doi"], merge="combine", sort=["-year"])
result = tidy_bibtex(SOURCE, options=options)
print(result.bibtex)
print(result)
for warning in result.warnings:
    print(warning.code, warning.rule, warning.message)
