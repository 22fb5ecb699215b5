// C source rendering of evolved programs.
