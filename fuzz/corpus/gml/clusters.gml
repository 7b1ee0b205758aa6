graph [
  directed 1
  node [
    id 0
    label "a"
    graphics [
      x 0.504744
      y 0.0
    ]
  ]
  node [
    id 1
    label "b"
    graphics [
      x 6.000401
      y 0.0
    ]
  ]
  node [
    id 2
    label "c"
    graphics [
      x 21.5484047
      y 0.0
    ]
  ]
  node [
    id 3
    label "d"
    graphics [
      x 38.586908
      y 0.0
    ]
  ]
  edge [
    source 0
    target 1
    weight 3
  ]
  edge [
    source 1
    target 2
  ]
  edge [
    source 1
    target 0
  ]
  edge [
    source 2
    target 3
  ]
]
