"""Bibliographic data for Python: BibTeX documents, tidying, libraries and CSL citations."""

from _tessel_core import *  # noqa: F403
from _tessel_core import __all__, __version__  # noqa: F401
