Creator "igraph"
graph [
  directed 1
  node [
    id 0
    x 1
    y 2
  ]
  node [
    id 1
    x 3.5
    y 4
  ]
  edge [
    source 0
    target 1
  ]
]
