"""What the tools of kestriva and libplovar share: the umbrella command `fe2d` (fe2d.cli),
where the built programs are found (fe2d.programs) and the command the user ran
(fe2d.invocation). The tools themselves are the packages post, study, drawing and plovar_io."""
