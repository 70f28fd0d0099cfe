// The calculator behind EVAL.
